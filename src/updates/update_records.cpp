/*
 * Turns the update manifest from JSON into a RemoteVersion and the finished UpdateInfo back into
 * JSON. Text is parsed into a node tree first, then the kind of the root picks the reader: a
 * hand-written loop for objects, a field table for arrays. The readers throw on the first error,
 * and remote_version_from_text is where that becomes a Result.
 */
#include "updates/update_records.hpp"

#include "util/json_read.hpp"

namespace quorvane {

namespace {

// Serves the array form only: the object form needs the second spelling of the download address, which the
// generic field table cannot express.
const json::RecordDef<RemoteVersion>& remote_version_def() {
  // The order of the entries is the element order of the array form. The table is built once, on
  // the first call.
  static const json::RecordDef<RemoteVersion> def{
      "RemoteVersion",
      {{"version", &RemoteVersion::version},
       {"downloadUrl", &RemoteVersion::downloadUrl, json::Absent::None},
       {"notes", &RemoteVersion::notes, json::Absent::None}}};
  return def;
}

RemoteVersion read_remote_version_map(const json::Node& n) {
  RemoteVersion out;
  bool seen_version = false;
  bool seen_download = false;
  bool seen_notes = false;
  // The throw comes before the value is read, so a repeated key is reported even when its second
  // value has the wrong type.
  auto mark = [](bool& seen, std::string_view key, const json::Member& m) {
    if (seen) json::detail::duplicate_field(key, m.key_end);
    seen = true;
  };
  for (const json::Member& m : n.members) {
    if (m.key == "version") {
      mark(seen_version, "version", m);
      out.version = json::read_string(m.value);
    } else if (m.key == "downloadUrl" || m.key == "download_url") {
      // Both spellings share one flag, so {"download_url": "a", "downloadUrl": "b"} stops at the
      // second key with "duplicate field `downloadUrl`".
      mark(seen_download, "downloadUrl", m);
      out.downloadUrl = json::read_optional_string(m.value);
    } else if (m.key == "notes") {
      mark(seen_notes, "notes", m);
      out.notes = json::read_optional_string(m.value);
    }
  }
  // The other two fields may be absent and stay without a value. The error points at the closing
  // brace, where the search ended.
  if (!seen_version) json::detail::missing_field("version", n.end);
  return out;
}

}  // namespace

RemoteVersion read_remote_version(const json::Node& n) {
  if (n.is_object()) return read_remote_version_map(n);
  if (n.is_array()) return json::read_record_seq(n, remote_version_def());
  json::invalid_type(n, json::detail::record_text("RemoteVersion"));
}

Result<RemoteVersion> remote_version_from_text(std::string_view text) {
  return json::catch_read([&] { return read_remote_version(json::parse(text)); });
}

json::Value to_value(const UpdateInfo& info) {
  json::Value out = json::Value::object();
  out["currentVersion"] = info.currentVersion;
  out["latestVersion"] = info.latestVersion;
  out["updateAvailable"] = info.updateAvailable;
  out["dismissed"] = info.dismissed;
  out["downloadUrl"] = info.downloadUrl;
  out["notes"] = info.notes ? json::Value(*info.notes) : json::Value(nullptr);
  return out;
}

std::string update_info_to_json(const UpdateInfo& info) {
  return json::write_compact(to_value(info));
}

}  // namespace quorvane
