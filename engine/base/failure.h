// The two kinds of failure: a message meant for the user, and a fault inside the program.
#pragma once

#include <stdexcept>

namespace tsy {

// An operation that cannot proceed, with the text the user reads (Chinese, from the
// program's vocabulary). The dispatcher turns it into a failure answer.
class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A call that no normal input produces (a bad stream name, a gamma shape of 0).
class InternalFault : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

}  // namespace tsy
