#pragma once
// The Range header of a media request, read as the overlay server answers it: one byte range at most (later
// ranges are ignored), anything that is not a "bytes=" range is ignored. Pure.

#include <cstdint>
#include <optional>
#include <string_view>

namespace quorvane {

struct ByteRangeAnswer {
  enum class Kind {
    whole,          // no usable Range header: the whole file, 200
    range,          // bytes first..last (both inclusive, last < size), 206
    unsatisfiable,  // a "bytes=" range that is malformed or lies outside the file, 416 "bytes */{size}"
  };
  Kind kind = Kind::whole;
  std::uint64_t first = 0;
  std::uint64_t last = 0;

  bool operator==(const ByteRangeAnswer&) const = default;
};

// `header` is the Range header's value, none when the request has none; `size` the file's length in bytes.
// A value holding a byte outside printable ASCII and tab is ignored like a missing one. Whatever the input,
// a `range` answer satisfies first <= last < size.
ByteRangeAnswer read_byte_range(std::optional<std::string_view> header, std::uint64_t size);

}  // namespace quorvane
