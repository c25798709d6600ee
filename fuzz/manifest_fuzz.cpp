// The update manifest (the maker's version.json) fed any text, then its version read as the update check
// reads it. Besides never crashing:
//   - reading the text and reading the already-parsed value agree, errors included (apart from the position);
//   - a manifest that reads writes, in the object form (with either spelling of the download address) and in
//     the array form, and reads back equal;
//   - the version's number triple, written as "a.b.c", reads back as the same triple, and "newer" is a strict
//     order.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/version.hpp"
#include "fuzz_support.hpp"
#include "updates/update_records.hpp"
#include "updates/version_text.hpp"
#include "util/json_read.hpp"

namespace {

namespace json = quorvane::json;
using quorvane::RemoteVersion;
using quorvane::fuzz::require;

bool same(const RemoteVersion& a, const RemoteVersion& b) {
  return a.version == b.version && a.downloadUrl == b.downloadUrl && a.notes == b.notes;
}

json::Value optional_value(const std::optional<std::string>& text) {
  return text ? json::Value(*text) : json::Value(nullptr);
}

void check_reads_back(const std::string& written, const RemoteVersion& expected) {
  const auto again = quorvane::remote_version_from_text(written);
  require(again.ok() && same(*again, expected), "a manifest does not read back",
          written + (again.ok() ? "" : " / " + again.error()));
}

std::string triple_text(const quorvane::VersionTriple& t) {
  return std::to_string(t[0]) + "." + std::to_string(t[1]) + "." + std::to_string(t[2]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = quorvane::fuzz::as_text(data, size);
  const auto by_text = quorvane::remote_version_from_text(text);
  const auto by_value =
      json::catch_read([&] { return quorvane::read_remote_version(json::parse_value(text)); });
  quorvane::fuzz::require_text_value_agree(by_text, by_value, same, "RemoteVersion");
  if (!by_text.ok()) return 0;
  const RemoteVersion& manifest = *by_text;

  json::Value object = json::Value::object();
  object["version"] = manifest.version;
  object[size % 2 == 0 ? "downloadUrl" : "download_url"] = optional_value(manifest.downloadUrl);
  object["notes"] = optional_value(manifest.notes);
  check_reads_back(json::write_compact(object), manifest);
  json::Value array = json::Value::array(
      {manifest.version, optional_value(manifest.downloadUrl), optional_value(manifest.notes)});
  check_reads_back(json::write_compact(array), manifest);

  const std::string latest = quorvane::normalize_version(manifest.version);
  require(!latest.starts_with('v'), "a normalised version still starts with v", latest);
  const quorvane::VersionTriple triple = quorvane::parse_version_triple(latest);
  require(quorvane::parse_version_triple(triple_text(triple)) == triple,
          "a version triple does not read back", triple_text(triple));
  const quorvane::VersionTriple current = quorvane::parse_version_triple(quorvane::kAppVersion);
  require(!quorvane::is_newer(triple, triple), "a version is newer than itself");
  require(!(quorvane::is_newer(triple, current) && quorvane::is_newer(current, triple)),
          "two versions are each newer than the other");
  return 0;
}
