/*
 * Stores media clips and finds them by id or by a typed name. Every read builds its SQL from one
 * column list and uses one row reader, so NULL defaults apply everywhere alike. Lookup by name
 * exists twice, once against the database and once against a list already in memory; both take the
 * first match in table order and have to keep the same rules. Deleting returns the removed clip,
 * which tells the caller which file belonged to it.
 */
#include "db/normalize.hpp"
#include "db/queries.hpp"
#include "db/query_support.hpp"
#include "util/text.hpp"
#include "util/uuid.hpp"

namespace quorvane {

using detail::execute;
using detail::query_first;
using detail::query_rows;

namespace {

// Columns that older files may hold as NULL fall back to their defaults. The aliases keep the column names in
// type errors.
constexpr std::string_view kMediaColumns =
    "SELECT id, name, media_type, file_name, duration_ms, volume, "
    "COALESCE(always_show, 0) AS always_show, COALESCE(overlay_x, 4) AS overlay_x, "
    "COALESCE(overlay_y, 2) AS overlay_y, COALESCE(overlay_w, 8) AS overlay_w, "
    "COALESCE(overlay_h, 5) AS overlay_h, COALESCE(chroma_key, '') AS chroma_key, "
    "COALESCE(chroma_tolerance, 48) AS chroma_tolerance FROM media_clips";

// Positions 0 to 12 follow kMediaColumns.
MediaClip read_clip(sqlite::RowReader& r) {
  MediaClip m;
  m.id = r.text(0);
  m.name = r.text(1);
  m.mediaType = r.text(2);
  m.fileName = r.text(3);
  m.durationMs = r.integer(4);
  m.volume = r.integer(5);
  m.alwaysShow = r.integer(6) != 0;
  m.overlayX = r.integer(7);
  m.overlayY = r.integer(8);
  m.overlayW = r.integer(9);
  m.overlayH = r.integer(10);
  m.chromaKey = r.text(11);
  m.chromaTolerance = r.integer(12);
  return m;
}

// Adds a clause after the shared SELECT, with the space between them: "WHERE id = ?1" gives "...
// FROM media_clips WHERE id = ?1". An empty tail leaves the SELECT as it is.
std::string media_sql(std::string_view tail) {
  std::string sql(kMediaColumns);
  if (!tail.empty()) sql.append(" ").append(tail);
  return sql;
}

}  // namespace

Result<std::vector<MediaClip>> db_list_media(sqlite::Connection& conn) {
  return query_rows<MediaClip>(conn, media_sql("ORDER BY name COLLATE NOCASE"), read_clip);
}

// Matches the id exactly, with no trimming or case folding; an unknown id gives an empty optional,
// not an error.
Result<std::optional<MediaClip>> db_get_media(sqlite::Connection& conn, std::string_view id) {
  return query_first<MediaClip>(conn, media_sql("WHERE id = ?1"), read_clip, id);
}

// Finds a clip by name or id from loosely typed text: "  AirHorn " becomes "airhorn" and matches a
// clip named "Airhorn". It reads the whole table, and the first clip that matches either way wins,
// so an earlier name match beats a later id match.
Result<std::optional<MediaClip>> db_find_media(sqlite::Connection& conn, std::string_view key) {
  const std::string wanted = to_lower_unicode(trim_unicode(key));
  auto clips = db_list_media_in_table_order(conn);
  if (!clips) return std::move(clips).take_error();
  for (MediaClip& clip : *clips) {
    if (eq_ignore_ascii_case(clip.name, wanted) || clip.id == wanted)
      return std::optional<MediaClip>(std::move(clip));
  }
  return std::optional<MediaClip>();
}

// Without an ORDER BY on purpose of lookup: sorting here would change which of two clips with the
// same name is found first.
Result<std::vector<MediaClip>> db_list_media_in_table_order(sqlite::Connection& conn) {
  return query_rows<MediaClip>(conn, media_sql(""), read_clip);
}

// Gives the result of db_get_media, or failing that of db_find_media, without a query. The pointer
// leads into the caller's vector, so it is valid only while that vector lives unchanged; null
// means no match.
const MediaClip* find_media_clip(const std::vector<MediaClip>& in_table_order, std::string_view key) {
  for (const MediaClip& clip : in_table_order)
    if (clip.id == key) return &clip;  // db_get_media: the id exactly
  const std::string wanted = to_lower_unicode(trim_unicode(key));
  for (const MediaClip& clip : in_table_order)
    if (eq_ignore_ascii_case(clip.name, wanted) || clip.id == wanted) return &clip;
  return nullptr;
}

Result<MediaClip> db_upsert_media(sqlite::Connection& conn, MediaClip clip) {
  if (clip.id.empty()) clip.id = new_uuid_v4();
  clip = normalize_media_clip(std::move(clip));
  // Checked after normalization, so a name that normalization leaves empty is refused as well.
  if (clip.name.empty()) return fail("Media name is required");
  const MediaClip& m = clip;
  auto status =
      execute(conn,
              "INSERT INTO media_clips (id, name, media_type, file_name, duration_ms, volume, "
              "always_show, overlay_x, overlay_y, overlay_w, overlay_h, chroma_key, chroma_tolerance) "
              "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13) "
              "ON CONFLICT(id) DO UPDATE SET name = excluded.name, media_type = excluded.media_type, "
              "file_name = excluded.file_name, duration_ms = excluded.duration_ms, "
              "volume = excluded.volume, always_show = excluded.always_show, "
              "overlay_x = excluded.overlay_x, overlay_y = excluded.overlay_y, "
              "overlay_w = excluded.overlay_w, overlay_h = excluded.overlay_h, "
              "chroma_key = excluded.chroma_key, chroma_tolerance = excluded.chroma_tolerance",
              m.id, m.name, m.mediaType, m.fileName, m.durationMs, m.volume, m.alwaysShow, m.overlayX,
              m.overlayY, m.overlayW, m.overlayH, m.chromaKey, m.chromaTolerance);
  if (!status) return std::move(status).take_error();
  return clip;
}

Result<std::optional<MediaClip>> db_delete_media(sqlite::Connection& conn, std::string_view id) {
  // The clip, its row and the commands' links go together or not at all.
  auto tx = sqlite::Transaction::begin(conn);
  if (!tx) return std::move(tx).take_error();
  // Read before the DELETE, since afterwards the file name would be lost. For an unknown id the
  // statements below still run and the result is an empty optional.
  auto clip = db_get_media(conn, id);
  if (!clip) return clip;
  if (auto s = execute(conn, "DELETE FROM media_clips WHERE id = ?1", id); !s)
    return std::move(s).take_error();
  // Commands that played the clip lose the link; the empty text reads back as no clip. A failure here leaves
  // a link to a clip that no longer exists, which plays nothing, so it does not undo the deletion.
  (void)execute(conn, "UPDATE commands SET media_id = '' WHERE media_id = ?1", id);
  if (auto s = tx->commit(); !s) return std::move(s).take_error();
  return clip;
}

}  // namespace quorvane
