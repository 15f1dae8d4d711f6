// What every call of the CmosFlag device-path library returns: a value, or the reason it
// could not be made and where in the input that reason lies. Nothing throws.
#pragma once
#include <cstddef>
#include <string>
#include <utility>
#include <variant>

// The entry points of the installed library; everything else in it stays hidden.
#if defined(CMOSFLAG_BUILDING_LIBRARY)
#define CMOSFLAG_API __attribute__((visibility("default")))
#else
#define CMOSFLAG_API
#endif

namespace cmosflag {

struct Error {
  // Where the fault lies in the input: a character offset for a text (UTF-16 code units of
  // the text as devpath counts them, the same as bytes for ASCII), a byte offset for bytes.
  std::size_t Offset = 0;
  // What is wrong, without the offset: "unknown node keyword", "out of memory".
  std::string Reason;
};

template <typename T>
class Result {
 public:
  Result(T Value) : Held(std::move(Value)) {}
  Result(Error Failure) : Held(std::move(Failure)) {}

  bool Ok() const { return Held.index() == 0; }
  explicit operator bool() const { return Ok(); }
  // Only when Ok().
  const T& Value() const& { return *std::get_if<0>(&Held); }
  T& Value() & { return *std::get_if<0>(&Held); }
  T&& Value() && { return std::move(*std::get_if<0>(&Held)); }
  // Only when !Ok().
  const Error& Failure() const { return *std::get_if<1>(&Held); }

 private:
  std::variant<T, Error> Held;
};

}  // namespace cmosflag
