# Turns every file under INPUT_DIR into a C++ byte array and writes a table of them to OUTPUT:
#   std::span<const quorvane::shell::EmbeddedFile> FUNCTION()
# Each entry holds the file's path under INPUT_DIR (with a leading "/"), the content type that its extension
# gives, and its bytes. Run as: cmake -DINPUT_DIR=… -DOUTPUT=… -DFUNCTION=… -P embed_files.cmake
# With -DBROTLI=/path/to/brotli every file is stored compressed by that program at its highest quality (the
# entry says so), and the program decompresses it when serving.
cmake_minimum_required(VERSION 3.25)

foreach(var INPUT_DIR OUTPUT FUNCTION)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "embed_files.cmake needs -D${var}=…")
  endif()
endforeach()

function(content_type_of path out)
  string(TOLOWER "${path}" lower)
  get_filename_component(ext "${lower}" LAST_EXT)
  set(types
    ".html=text/html" ".htm=text/html" ".js=text/javascript" ".mjs=text/javascript" ".css=text/css"
    ".json=application/json" ".map=application/json" ".svg=image/svg+xml" ".png=image/png"
    ".jpg=image/jpeg" ".jpeg=image/jpeg" ".gif=image/gif" ".webp=image/webp" ".ico=image/x-icon"
    ".woff=font/woff" ".woff2=font/woff2" ".ttf=font/ttf" ".txt=text/plain" ".wasm=application/wasm")
  set(result "application/octet-stream")
  foreach(pair IN LISTS types)
    string(REPLACE "=" ";" kv "${pair}")
    list(GET kv 0 k)
    list(GET kv 1 v)
    if(ext STREQUAL k)
      set(result "${v}")
    endif()
  endforeach()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${INPUT_DIR}" "${INPUT_DIR}/*")
list(SORT files)
if(NOT files)
  message(FATAL_ERROR "no files to embed under ${INPUT_DIR}")
endif()

set(arrays "")
set(entries "")
set(index 0)
if(DEFINED BROTLI)
  set(encoding "Encoding::brotli")
  set(scratch "${OUTPUT}.br")
else()
  set(encoding "Encoding::identity")
endif()

foreach(rel IN LISTS files)
  if(DEFINED BROTLI)
    execute_process(COMMAND "${BROTLI}" --best --force --output=${scratch} "${INPUT_DIR}/${rel}"
                    RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "brotli could not compress ${INPUT_DIR}/${rel}")
    endif()
    file(READ "${scratch}" hex HEX)
    file(REMOVE "${scratch}")
  else()
    file(READ "${INPUT_DIR}/${rel}" hex HEX)
  endif()
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  if(size EQUAL 0)
    set(bytes "0x00")
  else()
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    # Line breaks every 24 bytes keep the generated file readable for compilers and editors.
    string(REGEX REPLACE "((0x..,){24})" "\\1\n" bytes "${bytes}")
  endif()
  content_type_of("${rel}" type)
  string(APPEND arrays "const unsigned char file_${index}[] = {\n${bytes}\n};\n")
  string(APPEND entries "      {\"/${rel}\", \"${type}\", as_text(file_${index}, ${size}), ${encoding}},\n")
  math(EXPR index "${index} + 1")
endforeach()

set(content "// Generated at build time from ${INPUT_DIR}; do not edit.
#include <span>
#include <string_view>

#include \"shell/embedded_files.hpp\"

namespace quorvane::shell {
namespace {

std::string_view as_text(const unsigned char* bytes, std::size_t size) {
  return {reinterpret_cast<const char*>(bytes), size};
}

${arrays}
}  // namespace

std::span<const EmbeddedFile> ${FUNCTION}() {
  static const EmbeddedFile files[] = {
${entries}  };
  return files;
}

}  // namespace quorvane::shell
")

# Rewrite only on change, so that an unchanged UI does not recompile the table.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
  if(old STREQUAL content)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${content}")
