/*
 * Reads text entries out of zip archives and builds one-entry archives in memory, on top of
 * libzip. Opening from a file and opening from bytes end in one shared step that caps the entry
 * count, takes over the archive handle and stores the entry paths with forward slashes. Entries
 * are then read by their index in that list, and a running total in the reader makes earlier reads
 * lower what later ones may unpack. Failures come back as Result errors.
 */
#include "util/zip_archive.hpp"

#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>

namespace quorvane::zip {

namespace {

std::string os_error_text(int err) {
  return std::generic_category().message(err);
}

// The text of a libzip error, copied out before the error is released.
std::string error_text(zip_error_t* error) {
  std::string text = zip_error_strerror(error);
  zip_error_fini(error);
  return text;
}

std::string error_text_of_code(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  return error_text(&error);
}

// Whole mebibytes are shown as such and other sizes exactly: 2,097,152 gives "2 MiB", 1,500 gives
// "1500 bytes".
std::string size_text(std::uint64_t bytes) {
  if (bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}

bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    std::uint32_t cp;
    // Lead bytes C0 and C1 could only begin overlong forms, so two-byte sequences start at C2.
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text is refused before its missing bytes are read.
    if (n - i < len) return false;
    for (std::size_t k = 1; k < len; ++k) {
      const auto b = static_cast<unsigned char>(s[i + k]);
      if ((b & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (b & 0x3F);
    }
    // The lead byte alone does not rule these out: E0 80 80 decodes to 0, an overlong form, and ED
    // A0 80 to the surrogate D800.
    if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
        (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
      return false;
    i += len;
  }
  return true;
}

// Closes an entry opened for reading on every path out.
struct OpenEntry {
  zip_file_t* file;
  ~OpenEntry() {
    if (file != nullptr) zip_fclose(file);
  }
};

}  // namespace

// Takes ownership of `archive`: it is discarded here when the count is refused, and otherwise
// passes to the Reader. The count is checked before any memory is set aside for the names.
Result<Reader> Reader::from_archive(::zip* archive, const Limits& limits) {
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  if (count < 0 || static_cast<std::uint64_t>(count) > limits.max_entries) {
    zip_discard(archive);
    return fail("The archive holds too many entries (more than " + std::to_string(limits.max_entries) + ")");
  }
  std::vector<std::string> paths;
  paths.reserve(static_cast<std::size_t>(count));
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), 0);
    // An entry without a name gets an empty path instead of being skipped, so positions in `paths`
    // stay equal to libzip's indexes.
    std::string path = name != nullptr ? name : "";
    std::replace(path.begin(), path.end(), '\\', '/');
    paths.push_back(std::move(path));
  }
  return Reader(archive, std::move(paths), limits);
}

Result<Reader> Reader::open_file(const std::filesystem::path& path, const Limits& limits) {
  // "e": close-on-exec, so no child process inherits the open archive.
  std::FILE* file = std::fopen(path.c_str(), "rbe");
  if (file == nullptr) return fail(os_error_text(errno));
  struct stat st {};
  // Looks at the open descriptor, not the path, so the type checked is that of the very file being
  // read.
  if (::fstat(fileno(file), &st) != 0) {
    // errno is saved first because fclose may change it.
    const int err = errno;
    std::fclose(file);
    return fail(os_error_text(err));
  }
  if (!S_ISREG(st.st_mode)) {
    std::fclose(file);
    return fail(os_error_text(S_ISDIR(st.st_mode) ? EISDIR : EINVAL));
  }
  zip_error_t error;
  zip_error_init(&error);
  // The source owns the FILE from here on, and closes it when the archive is closed.
  zip_source_t* source = zip_source_filep_create(file, 0, -1, &error);
  if (source == nullptr) {
    std::fclose(file);
    return fail(error_text(&error));
  }
  ::zip* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (archive == nullptr) {
    // A failed open leaves the source with the caller; freeing it also closes the FILE.
    zip_source_free(source);
    return fail(error_text(&error));
  }
  zip_error_fini(&error);
  return from_archive(archive, limits);
}

Result<Reader> Reader::open_memory(std::string_view bytes, const Limits& limits) {
  zip_error_t error;
  zip_error_init(&error);
  // The zero leaves `bytes` with the caller: libzip reads them in place, so they must outlive the
  // Reader.
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (source == nullptr) return fail(error_text(&error));
  ::zip* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (archive == nullptr) {
    zip_source_free(source);
    return fail(error_text(&error));
  }
  zip_error_fini(&error);
  return from_archive(archive, limits);
}

Reader::~Reader() {
  if (archive_ != nullptr) zip_discard(archive_);
}

// The moved-from reader is left with a null handle, so the archive is discarded once. The running
// total moves along, and the budget does not start afresh.
Reader::Reader(Reader&& other) noexcept
    : archive_(std::exchange(other.archive_, nullptr)),
      paths_(std::move(other.paths_)),
      limits_(other.limits_),
      total_read_(other.total_read_) {}

Result<std::string> Reader::read_text(std::size_t index) {
  const std::string& name = paths_[index];
  auto cannot = [&](const std::string& why) {
    return fail("Cannot read " + name + " from the archive: " + why);
  };

  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(archive_, index, 0, &st) != 0) return cannot(zip_strerror(archive_));
  // libzip fills in only some of these fields; each one counts only when its bit in `valid` is
  // set.
  if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && st.encryption_method != ZIP_EM_NONE)
    return cannot("the entry is encrypted");
  if ((st.valid & ZIP_STAT_COMP_METHOD) != 0 && !zip_compression_method_supported(st.comp_method, 0))
    return cannot("the entry uses an unsupported compression method (" + std::to_string(st.comp_method) +
                  ")");
  // The budget is the smaller of the entry limit and what remains of the total: with limits of 10
  // and 25 MiB and 18 MiB already read, it is 7 MiB, and the error names the archive's limit. A
  // read adds at most its budget to the total, so the subtraction does not wrap.
  const std::uint64_t budget = std::min(limits_.max_entry_bytes, limits_.max_total_bytes - total_read_);
  const std::string too_large =
      limits_.max_entry_bytes <= limits_.max_total_bytes - total_read_
          ? "the entry unpacks to more than " + size_text(limits_.max_entry_bytes)
          : "the archive unpacks to more than " + size_text(limits_.max_total_bytes);
  if ((st.valid & ZIP_STAT_SIZE) != 0 && st.size > budget) return cannot(too_large);

  OpenEntry entry{zip_fopen_index(archive_, index, 0)};
  if (entry.file == nullptr) return cannot(zip_strerror(archive_));

  // The declared size is only a hint: read in chunks and stop one byte past the budget.
  std::string text;
  // The size has passed the budget check by now, so a false declaration cannot reserve more than
  // the budget.
  if ((st.valid & ZIP_STAT_SIZE) != 0) text.reserve(static_cast<std::size_t>(st.size));
  char chunk[64 * 1024];
  for (;;) {
    // With a budget of 100 and 100 bytes read, room is 1: that extra byte tells an entry ending
    // exactly at the limit from one that goes on.
    const std::uint64_t room = budget - std::min<std::uint64_t>(budget, text.size()) + 1;
    const zip_int64_t got = zip_fread(entry.file, chunk, std::min<std::uint64_t>(sizeof chunk, room));
    if (got < 0) return cannot(zip_file_strerror(entry.file));
    if (got == 0) break;
    text.append(chunk, static_cast<std::size_t>(got));
    if (text.size() > budget) return cannot(too_large);
  }
  // Counted before the UTF-8 check, so an entry refused for its encoding still uses up part of the
  // total.
  total_read_ += text.size();
  if (!valid_utf8(text)) return cannot("the content is not valid UTF-8");
  return text;
}

// Matches `name` as the whole path or as its ending after a slash: "a/b.json" names "b.json", but
// "ab.json" does not.
bool path_names(std::string_view path, std::string_view name) {
  if (path.size() < name.size() || path.substr(path.size() - name.size()) != name) return false;
  return path.size() == name.size() || path[path.size() - name.size() - 1] == '/';
}

// A "__MACOSX" folder counts at any level, the "._" prefix only on the last part: "a/._b" matches,
// "._a/b" does not.
bool is_resource_fork(std::string_view path) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = path.find('/', start);
    const std::string_view part =
        path.substr(start, slash == std::string_view::npos ? path.npos : slash - start);
    if (slash == std::string_view::npos) return part.substr(0, 2) == "._";
    if (part == "__MACOSX") return true;
    start = slash + 1;
  }
}

Result<std::string> write_single_entry(const EntryToWrite& entry) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (target == nullptr) return fail(error_text(&error));
  // Kept alive past zip_close so the finished bytes can be read back out of it.
  zip_source_keep(target);
  auto release_target = [&] { zip_source_free(target); };

  ::zip* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
  if (archive == nullptr) {
    // The archive never took over its reference to the target, so that one and the one kept above
    // are both dropped.
    release_target();
    release_target();
    return fail(error_text(&error));
  }
  zip_error_fini(&error);

  // The message is taken by value because libzip's text belongs to the archive, which is discarded
  // before the text is used.
  auto abandon = [&](std::string text) {
    zip_discard(archive);
    release_target();
    return fail(std::move(text));
  };

  // The entry's bytes are borrowed, not copied, and must stay in place until zip_close has
  // compressed them.
  zip_source_t* data = zip_source_buffer(archive, entry.bytes.data(), entry.bytes.size(), 0);
  if (data == nullptr) return abandon(zip_strerror(archive));
  const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), data, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    // The archive owns `data` only once the add succeeds; until then it must be freed here.
    zip_source_free(data);
    return abandon(zip_strerror(archive));
  }
  const auto idx = static_cast<zip_uint64_t>(index);
  // The Unix mode sits in the upper 16 bits of the external attributes, hence the shift: octal 644
  // becomes 0x01A40000.
  if (zip_set_file_compression(archive, idx, ZIP_CM_DEFLATE,
                               static_cast<zip_uint32_t>(entry.deflate_level)) != 0 ||
      zip_file_set_dostime(archive, idx, entry.dos_time, entry.dos_date, 0) != 0 ||
      zip_file_set_external_attributes(archive, idx, 0, ZIP_OPSYS_UNIX, entry.unix_mode << 16) != 0)
    return abandon(zip_strerror(archive));
  // Compression and writing happen here. A failed close leaves the archive open, so it still has
  // to be discarded.
  if (zip_close(archive) != 0) return abandon(zip_strerror(archive));

  std::string bytes;
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_source_stat(target, &st) != 0 || zip_source_open(target) != 0) {
    std::string text = error_text_of_code(zip_error_code_zip(zip_source_error(target)));
    release_target();
    return fail(text);
  }
  bytes.resize(static_cast<std::size_t>(st.size));
  const zip_int64_t got = zip_source_read(target, bytes.data(), bytes.size());
  zip_source_close(target);
  release_target();
  // A short read is an error too, so a truncated archive is not returned as a finished one.
  if (got < 0 || static_cast<std::uint64_t>(got) != st.size) return fail(error_text_of_code(ZIP_ER_READ));
  return bytes;
}

}  // namespace quorvane::zip
