// Typed configuration lines: each binds one key of the parameter file to a field of
// the parameter object and gives the field its default when it is registered.
#pragma once

#include <cstdio>
#include <string>

class ConfigLineBase {
public:
  enum Type { TYPE_STRING = 1, TYPE_DOUBLE = 2, TYPE_INT = 3, TYPE_UINT = 4 };

  ConfigLineBase(const std::string& key, Type type) : m_key(key), m_type(type) {}
  virtual ~ConfigLineBase() = default;
  // Converts the value text into the target field; false when the text does not
  // give a value of the field's type and range (the field is then left unchanged).
  virtual bool setValue(const std::string& value) = 0;
  // Writes "key : value" and a line end.
  virtual void print(FILE* stream) const = 0;

  const std::string& getKey() const { return m_key; }
  Type getType() const { return m_type; }

protected:
  std::string m_key;
  Type m_type;
};

class ConfigLineStr : public ConfigLineBase {
public:
  ConfigLineStr(const std::string& key, std::string* target, const std::string& def);
  bool setValue(const std::string& value) override;
  void print(FILE* stream) const override;

private:
  std::string* m_target;
};

class ConfigLineDbl : public ConfigLineBase {
public:
  ConfigLineDbl(const std::string& key, double* target, double def);
  bool setValue(const std::string& value) override;
  void print(FILE* stream) const override;

private:
  double* m_target;
};

class ConfigLineInt : public ConfigLineBase {
public:
  ConfigLineInt(const std::string& key, int* target, int def);
  bool setValue(const std::string& value) override;
  void print(FILE* stream) const override;

private:
  int* m_target;
};

class ConfigLineUInt : public ConfigLineBase {
public:
  ConfigLineUInt(const std::string& key, unsigned int* target, unsigned int def);
  bool setValue(const std::string& value) override;
  void print(FILE* stream) const override;

private:
  unsigned int* m_target;
};
