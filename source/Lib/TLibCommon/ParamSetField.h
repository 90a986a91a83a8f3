// Field declaration for the parameter-set records: a private member with its initial
// value and a public getter and setter. Used inside the class body; the macro leaves
// the access at private.
#pragma once

#define PARAM_SET_FIELD(type, getName, setName, member, init) \
public:                                                       \
  type getName() const {                                      \
    return member;                                            \
  }                                                           \
  void setName(type v) {                                      \
    member = v;                                               \
  }                                                           \
                                                              \
private:                                                      \
  type member = init;
