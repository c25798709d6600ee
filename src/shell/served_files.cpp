/*
 * Looks up the embedded file for a request path and produces the bytes to send for it. serve_path
 * only picks the table entry, and file_content then decodes or copies its bytes, so a lookup costs
 * no decompression.
 */
#include "shell/served_files.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>

namespace quorvane::shell {

namespace {

std::string brotli_decoded(std::string_view stored) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) throw std::runtime_error("out of memory for the Brotli decoder");
  std::string out;
  std::size_t available_in = stored.size();
  const auto* next_in = reinterpret_cast<const std::uint8_t*>(stored.data());
  for (;;) {
    const std::size_t used = out.size();
    // Each pass adds room for four times the stored size, at least 16 KiB: 1,000 stored bytes get
    // 16,384 and 10,000 get 40,000.
    out.resize(used + std::max<std::size_t>(stored.size() * 4, 16 * 1024));
    std::size_t available_out = out.size() - used;
    // Taken afresh on each pass because resize() may move the buffer; the input pointer and count
    // carry on where the decoder stopped.
    auto* next_out = reinterpret_cast<std::uint8_t*>(out.data() + used);
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in,
                                                                     &available_out, &next_out, nullptr);
    // Drops the unfilled tail, so that size() is the decoded length and the next pass writes right
    // after it.
    out.resize(out.size() - available_out);
    if (result == BROTLI_DECODER_RESULT_SUCCESS && available_in == 0) return out;
    // Besides corrupt data this catches a truncated stream, where the decoder asks for input that
    // is not there, and bytes left over after a complete one.
    if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT)
      throw std::runtime_error("a stored UI file does not decode as Brotli");
  }
}

const EmbeddedFile* find(std::span<const EmbeddedFile> files, std::string_view path) {
  for (const EmbeddedFile& f : files)
    if (f.path == path) return &f;
  return nullptr;
}

}  // namespace

const EmbeddedFile* serve_path(std::span<const EmbeddedFile> files, std::string_view path) {
  if (path != "/")
    if (const EmbeddedFile* f = find(files, path)) return f;
  return find(files, "/index.html");
}

std::string file_content(const EmbeddedFile& file) {
  if (file.encoding == Encoding::brotli) return brotli_decoded(file.bytes);
  return std::string(file.bytes);
}

std::string_view app_icon_png() {
  auto icons = embedded_icon_files();
  return icons.empty() ? std::string_view{} : icons.front().bytes;
}

}  // namespace quorvane::shell
