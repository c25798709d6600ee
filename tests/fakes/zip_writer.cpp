/*
 * Builds a ZIP archive in memory. Each entry's local header, name and data are appended to one
 * string while its central directory record grows in a second; the directory and the end record
 * then follow the last entry. Offsets are lengths of the first string, so nothing may be put in
 * front of it later.
 */
#include "fakes/zip_writer.hpp"

#include <zlib.h>

#include <fstream>
#include <stdexcept>

namespace quorvane::testing {

namespace {

// Low byte first, as ZIP wants: 0x0314 is written as 14 03. Bits above the low 16 are dropped.
void put16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

}  // namespace

std::string deflate_raw(const std::string& bytes) {
  z_stream z{};
  // Negative window bits make zlib leave out its header and checksum.
  if (deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2");
  // deflateBound gives the worst-case size, so a single deflate call with Z_FINISH can complete.
  std::string out(deflateBound(&z, bytes.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  // The stream is freed before the result is checked, so the throw below does not leak it.
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate");
  return out;
}

std::string make_zip(const std::vector<ZipEntry>& entries) {
  std::string out;
  std::string central;
  for (const ZipEntry& e : entries) {
    const std::string data = e.method == kDeflated ? deflate_raw(e.bytes) : e.bytes;
    // Taken over the uncompressed bytes, whatever the method.
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(e.bytes.data()), static_cast<uInt>(e.bytes.size())));
    const std::uint32_t size = e.declared_size.value_or(static_cast<std::uint32_t>(e.bytes.size()));
    const std::uint16_t flags = e.encrypted ? 1 : 0;
    // Read before the header is appended, so it points at the header's first byte; 0 for the first
    // entry.
    const auto offset = static_cast<std::uint32_t>(out.size());

    put32(out, 0x04034b50);
    put16(out, 20);  // version needed
    put16(out, flags);
    put16(out, e.method);
    put16(out, 0);       // time
    put16(out, 0x0021);  // date 1980-01-01
    put32(out, crc);
    put32(out, static_cast<std::uint32_t>(data.size()));
    put32(out, size);
    put16(out, static_cast<std::uint32_t>(e.name.size()));
    put16(out, 0);  // extra length
    out += e.name;
    out += data;

    put32(central, 0x02014b50);
    put16(central, 0x0314);  // made by: Unix, 2.0
    put16(central, 20);
    put16(central, flags);
    put16(central, e.method);
    put16(central, 0);
    put16(central, 0x0021);
    put32(central, crc);
    put32(central, static_cast<std::uint32_t>(data.size()));
    put32(central, size);
    put16(central, static_cast<std::uint32_t>(e.name.size()));
    put16(central, 0);  // extra
    put16(central, 0);  // comment
    put16(central, 0);  // disk
    put16(central, 0);  // internal attributes
    // The Unix mode sits in the upper 16 bits: a regular file with permissions 0644.
    put32(central, 0100644u << 16);
    put32(central, offset);
    central += e.name;
  }
  const auto cd_offset = static_cast<std::uint32_t>(out.size());
  out += central;
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put32(out, static_cast<std::uint32_t>(central.size()));
  put32(out, cd_offset);
  put16(out, 0);
  return out;
}

void write_zip(const std::filesystem::path& path, const std::vector<ZipEntry>& entries) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << make_zip(entries);
}

}  // namespace quorvane::testing
