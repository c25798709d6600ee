/*
 * Fills `${...}` placeholders with one plain search-and-replace pass over the whole text per
 * placeholder.
 */
#include "chat/template.hpp"

namespace quorvane {

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  // An empty `from` is found at `pos` itself with length 0, so `pos` would stay put and the loop
  // would not end.
  if (from.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  for (;;) {
    std::size_t hit = text.find(from, pos);
    if (hit == std::string_view::npos) break;
    out.append(text, pos, hit - pos);
    out.append(to);
    // Continues behind the match: "aa" to "b" turns "aaa" into "ba".
    pos = hit + from.size();
  }
  out.append(text, pos);
  return out;
}

std::string expand_template(std::string_view tmpl, const ChatMessage& context, std::string_view channel,
                            const std::vector<CustomVariable>& variables) {
  std::string out = replace_all(tmpl, "${user}", context.display_name);
  out = replace_all(out, "${login}", context.login);
  out = replace_all(out, "${channel}", channel);
  out = replace_all(out, "${uptime}", "live");
  for (const CustomVariable& v : variables) {
    out = replace_all(out, "${" + v.name + "}", v.value);
  }
  return out;
}

}  // namespace quorvane
