// What a StreamElements export offers, item by item, with the ids the import takes back.

#include "db/normalize.hpp"
#include "seimport/seimport.hpp"

namespace quorvane {

// Uses the same record readers and id functions as the import, so the ids shown here can be
// matched there. An absent file leaves its list empty, while an unreadable one fails the whole
// preview.
Result<SePreview> streamelements_preview(ExportArchive& archive) {
  SePreview preview;

  auto commands = read_record_file<SeCommand>(archive);
  if (!commands) return std::move(commands).take_error();
  for (const SeCommand& c : commands->value_or(std::vector<SeCommand>{}))
    preview.commands.push_back(SePreviewCommand{se_command_id(c), c.command, c.reply, c.enabled});

  auto timers = read_record_file<SeTimer>(archive);
  if (!timers) return std::move(timers).take_error();
  for (const SeTimer& t : timers->value_or(std::vector<SeTimer>{})) {
    const std::int64_t interval = timer_interval(t);
    // The "Timer 10" style of name is only a label. The id is built from the exported name, so a
    // timer with neither `_id` nor name gets ":10".
    preview.timers.push_back(SePreviewTimer{timer_preview_id(t),
                                            t.name.empty() ? "Timer " + std::to_string(interval) : t.name,
                                            timer_message_text(t), interval, t.enabled});
  }

  auto variables = read_record_file<SeVariable>(archive);
  if (!variables) return std::move(variables).take_error();
  for (const SeVariable& v : variables->value_or(std::vector<SeVariable>{})) {
    std::string name = normalize_variable_name(v.name);
    if (name.empty()) continue;
    // The id comes from the exported record, not from the normalised name shown beside it.
    preview.variables.push_back(CustomVariable{se_variable_id(v), std::move(name), v.value});
  }

  auto automations = collect_alert_automations(archive);
  if (!automations) return std::move(automations).take_error();
  preview.automations = std::move(automations).value();

  // Reached with all lists empty when the files are absent, hold no records, or hold only
  // variables whose names normalise to nothing.
  if (preview.commands.empty() && preview.timers.empty() && preview.variables.empty() &&
      preview.automations.empty())
    return fail(std::string(kNothingImportableText));
  return preview;
}

Result<SePreview> parse_streamelements_zip(const std::filesystem::path& path) {
  auto archive = open_export(path);
  if (!archive) return std::move(archive).take_error();
  return streamelements_preview(*archive);
}

}  // namespace quorvane
