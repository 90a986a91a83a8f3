// A failed check (ALWAYS_ASSERT and its siblings in CommonDef.h) as an exception.
//
// By default a failed check prints its report on standard error and ends the process
// with FATAL_EXIT_STATUS. While a StreamError::UnwindScope(true) is alive (the decode loop
// holds one), the check throws a StreamError instead, so that the loop can still save
// what was decoded before the failure, report where it happened and end in order.
#pragma once

#include <stdexcept>
#include <string>

class StreamError : public std::runtime_error {
public:
  enum class Kind {
    CHECK_FAILED,  // a value or structure breaks the standard or is not supported
    DATA_RAN_OUT,  // a NAL unit, payload or sub-stream ended before its syntax did
  };

  // report: the text a failed check prints, without leading or trailing line breaks.
  StreamError(const std::string& report, Kind kind) : std::runtime_error(report), m_kind(kind) {}

  Kind kind() const { return m_kind; }
  bool dataRanOut() const { return m_kind == Kind::DATA_RAN_OUT; }

  // While an object of this class is alive, failed checks throw (unwind = true) or end
  // the process (unwind = false, e.g. for a teardown after an error, whose objects may
  // be half-way through an update). Scopes nest.
  class UnwindScope {
  public:
    explicit UnwindScope(bool unwind) : m_previous(s_unwinding) { s_unwinding = unwind; }
    ~UnwindScope() { s_unwinding = m_previous; }
    UnwindScope(const UnwindScope&) = delete;
    UnwindScope& operator=(const UnwindScope&) = delete;

  private:
    bool m_previous;
  };

  static bool isUnwinding() { return s_unwinding; }

private:
  Kind m_kind;
  static bool s_unwinding;
};
