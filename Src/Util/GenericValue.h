#ifndef INCLUDED_UTIL_GENERICVALUE_H
#define INCLUDED_UTIL_GENERICVALUE_H

// The typed value of a configuration node (conversions in GenericValue.cpp).
//
// A value is a ValueInstance of string, bool, float, int or unsigned int held
// behind GenericValue. It can be read strictly as its own type (Value) or
// converted to the type a reader wants (ConvertTo): text is parsed at every
// read, numbers are converted numerically, and floats print with as many
// digits as it takes to read them back unchanged.
//
// Values are shared by several nodes and may be replaced while other threads
// read them: reads and in-place replacements are serialised per value, so a
// reader sees either the old or the new value, never a torn one.

#include <cstdint>
#include <memory>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeinfo>

namespace Util
{
  template <typename T>
  concept ConfigValueType = std::is_same_v<T, std::string> || std::is_same_v<T, bool> ||
                            std::is_same_v<T, float> || std::is_same_v<T, int> ||
                            std::is_same_v<T, unsigned int>;

  // Printed forms: a string as it is, a bool as "1" or "0", integers in
  // decimal, a float in the shortest %g form (6 significant digits or more)
  // that reads back to the same value.
  std::string PrintedForm(const std::string &value);
  std::string PrintedForm(bool value);
  std::string PrintedForm(float value);
  std::string PrintedForm(int value);
  std::string PrintedForm(unsigned int value);

  template <typename T>
  class ValueInstance;

  class GenericValue
  {
  public:
    // Untyped access to the stored value, for code that owns the tree alone.
    virtual void *GetValuePointer() = 0;
    virtual const void *GetValuePointer() const = 0;
    virtual void Serialize(std::ostream &os) const = 0;
    virtual std::shared_ptr<GenericValue> MakeCopy() const = 0;
    virtual ~GenericValue() = default;

    const std::type_info &Type() const { return m_type; }

    template <typename T>
    bool Is() const { return m_type == typeid(T); }

    // The stored value when it is stored as exactly T; else throws
    // logic_error "GenericValue::Value(): cannot get value as <T> because it
    // is stored as <S>".
    template <typename T>
    T Value() const;

    // The value converted to T: std::string, bool, float, int, unsigned int
    // or uint64_t.
    template <typename T>
    T ConvertTo() const;

    // Replaces the value when it is stored as T; else throws logic_error
    // "GenericValue::Set(): cannot set value as <T> because it is stored as <S>".
    template <typename T>
    void Set(const T &value);

  protected:
    explicit GenericValue(const std::type_info &type)
      : m_type(type)
    {
    }

  private:
    const std::type_info &m_type;
  };

  template <typename T>
  class ValueInstance : public GenericValue
  {
  public:
    explicit ValueInstance(const T &value)
      : GenericValue(typeid(T)),
        m_value(value)
    {
    }

    T Get() const
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      return m_value;
    }

    void Set(const T &value)
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_value = value;
    }

    void *GetValuePointer() override { return &m_value; }
    const void *GetValuePointer() const override { return &m_value; }

    void Serialize(std::ostream &os) const override
    {
      os << PrintedForm(Get());
    }

    std::shared_ptr<GenericValue> MakeCopy() const override
    {
      return std::make_shared<ValueInstance<T>>(Get());
    }

  private:
    mutable std::mutex m_mutex;
    T m_value;
  };

  template <typename T>
  T GenericValue::Value() const
  {
    if (!Is<T>())
      throw std::logic_error(std::string("GenericValue::Value(): cannot get value as ") + typeid(T).name() +
                             " because it is stored as " + m_type.name());
    return static_cast<const ValueInstance<T> *>(this)->Get();
  }

  template <typename T>
  void GenericValue::Set(const T &value)
  {
    if (!Is<T>())
      throw std::logic_error(std::string("GenericValue::Set(): cannot set value as ") + typeid(T).name() +
                             " because it is stored as " + m_type.name());
    static_cast<ValueInstance<T> *>(this)->Set(value);
  }

  template <> std::string GenericValue::ConvertTo<std::string>() const;
  template <> bool GenericValue::ConvertTo<bool>() const;
  template <> float GenericValue::ConvertTo<float>() const;
  template <> int GenericValue::ConvertTo<int>() const;
  template <> unsigned int GenericValue::ConvertTo<unsigned int>() const;
  template <> uint64_t GenericValue::ConvertTo<uint64_t>() const;
}

#endif
