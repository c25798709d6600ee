#pragma once

#include <string>

namespace quorvane {

// A random version-4 UUID from the operating system's random source, as 36 characters of lower-case hexadecimal
// with hyphens ("xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx").
std::string new_uuid_v4();

// The same UUID without hyphens: 32 lower-case hexadecimal digits (the Stream Deck token's form).
std::string new_uuid_v4_simple();

}  // namespace quorvane
