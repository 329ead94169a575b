// Status and Result: how every layer reports failure.
//
// A Status carries a code that callers can branch on and a message meant for a person: it names
// the file, record and field involved, so that it can be shown to a user as it stands.
#pragma once

#include <cassert>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace bahi {

enum class Code {
  Ok = 0,
  NotFound,     // no such file, field, tag or record
  Locked,       // a lock or an exclusive open is held by somebody else
  Corrupt,      // a file is damaged, truncated or not of the expected format
  Io,           // the operating system refused a read, write or sync
  Invalid,      // a caller passed something that cannot be done (bad name, bad value)
  Unsupported,  // a valid file feature this program does not handle
  Exists,       // something that must be new is already there
  Overflow,     // a number does not fit its field or its type
};

const char* codeName(Code c);

class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(Code code, std::string message) : code_(code), message_(std::move(message)) {}

  // Whether it succeeded. There is deliberately no conversion to bool: `if (!st)` read backwards
  // too often. Asking and dropping the answer (`st.ok();`) does not compile either; a failure that
  // really may be dropped goes through ignoreFailure(), which says why.
  [[nodiscard]] bool ok() const { return code_ == Code::Ok; }
  Code code() const { return code_; }
  const std::string& message() const { return message_; }

  // The same failure with more context put in front: "ACMST001.DBF: record 5: ...".
  Status prefixed(const std::string& context) const {
    if (ok()) return *this;
    return Status(code_, context + ": " + message_);
  }

 private:
  Code code_ = Code::Ok;
  std::string message_;
};

// Success.
inline Status OkStatus() { return Status(); }

// Drops a failure on purpose. `why` says why nothing needs to be done about it (it is for the
// reader; the call does nothing with it): a position restored on the way out of a routine that
// has already failed or finished, a lock released at the end, a best-effort tidy-up.
inline void ignoreFailure(const Status& /*status*/, const char* /*why*/) {}
template <class T>
class Result;
template <class T>
inline void ignoreFailure(const Result<T>& /*result*/, const char* /*why*/) {}

// A value or the Status that explains why there is none.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}  // NOLINT: implicit by design
  Result(Status status) : v_(std::move(status)) { assert(!std::get<Status>(v_).ok()); }

  [[nodiscard]] bool ok() const { return v_.index() == 0; }

  T& value() & { return std::get<T>(v_); }
  const T& value() const& { return std::get<T>(v_); }
  T&& value() && { return std::get<T>(std::move(v_)); }
  T* operator->() { return &std::get<T>(v_); }
  const T* operator->() const { return &std::get<T>(v_); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  Status status() const { return ok() ? OkStatus() : std::get<Status>(v_); }

 private:
  std::variant<T, Status> v_;
};

}  // namespace bahi

// Return early from a function that returns Status or Result<T> when an expression failed.
#define BAHI_TRY(expr)                          \
  do {                                          \
    ::bahi::Status bahi_st_ = (expr);           \
    if (!bahi_st_.ok()) return bahi_st_;      \
  } while (0)

// Like BAHI_TRY, with context put in front of the message; the context is built only on failure.
#define BAHI_TRY_CTX(expr, context)                                  \
  do {                                                               \
    ::bahi::Status bahi_st_ = (expr);                                \
    if (!bahi_st_.ok()) return bahi_st_.prefixed(context);         \
  } while (0)

#define BAHI_CONCAT_INNER(a, b) a##b
#define BAHI_CONCAT(a, b) BAHI_CONCAT_INNER(a, b)
#define BAHI_ASSIGN_OR_RETURN_IMPL(tmp, lhs, expr) \
  auto tmp = (expr);                               \
  if (!tmp.ok()) return tmp.status();            \
  lhs = std::move(tmp).value()
// BAHI_ASSIGN_OR_RETURN(auto x, f()) declares x from a Result, or returns its Status.
#define BAHI_ASSIGN_OR_RETURN(lhs, expr) \
  BAHI_ASSIGN_OR_RETURN_IMPL(BAHI_CONCAT(bahi_res_, __LINE__), lhs, expr)
