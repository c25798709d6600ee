// JSON forms of the automation, variable, media clip and settings records.

#include "db/record_json_impl.hpp"

namespace quorvane {

using json::Absent;

namespace {

// The position of an entry is its place in the array form, so reordering these lines would change
// how stored arrays are read.
const json::RecordDef<Automation>& automation_def() {
  static const json::RecordDef<Automation> def{"Automation",
                                               {{"id", &Automation::id},
                                                {"name", &Automation::name},
                                                {"triggerType", &Automation::triggerType},
                                                {"actionType", &Automation::actionType},
                                                {"actionPayload", &Automation::actionPayload},
                                                {"enabled", &Automation::enabled},
                                                {"cooldownSecs", &Automation::cooldownSecs}}};
  return def;
}

// Holds no rule about the name's spelling; bringing it to its stored form is the work of
// normalize_variable_name.
const json::RecordDef<CustomVariable>& custom_variable_def() {
  static const json::RecordDef<CustomVariable> def{
      "CustomVariable",
      {{"id", &CustomVariable::id}, {"name", &CustomVariable::name}, {"value", &CustomVariable::value}}};
  return def;
}

// The placement and chroma fields came later than the clip itself; clips without them read with the defaults
// held by MediaClip (rectangle 4, 2, 8, 5; not always shown; no key colour; tolerance 64).
const json::RecordDef<MediaClip>& media_clip_def() {
  // The first six entries have no Absent mode and the last seven fall back to the struct's
  // defaults. A clip stored with only those six therefore reads with the rectangle 4, 2, 8, 5,
  // which covers columns 4 to 11 and rows 2 to 6 and so sits in the middle of the 16 x 9 grid.
  static const json::RecordDef<MediaClip> def{
      "MediaClip",
      {{"id", &MediaClip::id},
       {"name", &MediaClip::name},
       {"mediaType", &MediaClip::mediaType},
       {"fileName", &MediaClip::fileName},
       {"durationMs", &MediaClip::durationMs},
       {"volume", &MediaClip::volume},
       {"overlayX", &MediaClip::overlayX, Absent::Default},
       {"overlayY", &MediaClip::overlayY, Absent::Default},
       {"overlayW", &MediaClip::overlayW, Absent::Default},
       {"overlayH", &MediaClip::overlayH, Absent::Default},
       {"alwaysShow", &MediaClip::alwaysShow, Absent::Default},
       {"chromaKey", &MediaClip::chromaKey, Absent::Default},
       {"chromaTolerance", &MediaClip::chromaTolerance, Absent::Default}}};
  return def;
}

// Defaults held by AppSettings: theme "dark", control off, port 1920, no token, no ads authorization.
const json::RecordDef<AppSettings>& app_settings_def() {
  // The seven settings up to timersLiveOnly have no fallback; the five from theme onwards do, so
  // settings stored before those existed still load. A new setting belongs at the end with
  // Absent::Default, and its default must be set in AppSettings itself, because this table carries
  // no values.
  static const json::RecordDef<AppSettings> def{
      "AppSettings",
      {{"clientId", &AppSettings::clientId},
       {"channel", &AppSettings::channel},
       {"botLogin", &AppSettings::botLogin},
       {"accountMode", &AppSettings::accountMode},
       {"setupComplete", &AppSettings::setupComplete},
       {"confirmGiveawayEntry", &AppSettings::confirmGiveawayEntry},
       {"timersLiveOnly", &AppSettings::timersLiveOnly},
       {"theme", &AppSettings::theme, Absent::Default},
       {"streamDeckControlEnabled", &AppSettings::streamDeckControlEnabled, Absent::Default},
       {"streamDeckControlPort", &AppSettings::streamDeckControlPort, Absent::Default},
       {"streamDeckToken", &AppSettings::streamDeckToken, Absent::Default},
       {"streamerAdsAuthorized", &AppSettings::streamerAdsAuthorized, Absent::Default}}};
  return def;
}

}  // namespace

// Each line ties a record type and the name its readers are built from to the table above, the
// same one to_value uses below. A new field needs only a table entry, while a new record type
// needs a table, a line here and a to_value overload.
QUORVANE_DEFINE_RECORD_READERS(Automation, automation, automation_def)
QUORVANE_DEFINE_RECORD_READERS(CustomVariable, custom_variable, custom_variable_def)
QUORVANE_DEFINE_RECORD_READERS(MediaClip, media_clip, media_clip_def)
QUORVANE_DEFINE_RECORD_READERS(AppSettings, app_settings, app_settings_def)

json::Value to_value(const Automation& r) {
  return detail::fields_to_value(r, automation_def());
}
json::Value to_value(const CustomVariable& r) {
  return detail::fields_to_value(r, custom_variable_def());
}
// A clip read without placement fields already holds the defaults by now, so a defaulted rectangle
// cannot be told from a stored one.
json::Value to_value(const MediaClip& r) {
  return detail::fields_to_value(r, media_clip_def());
}
// The table lists streamDeckToken like the other settings, so handle the result as holding a
// secret.
json::Value to_value(const AppSettings& r) {
  return detail::fields_to_value(r, app_settings_def());
}

}  // namespace quorvane
