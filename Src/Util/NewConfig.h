#ifndef INCLUDED_UTIL_NEWCONFIG_H
#define INCLUDED_UTIL_NEWCONFIG_H

// The configuration tree (ConfigNode.cpp) and its readers, writer and layer
// merging (ConfigBuilders.h).
//
// A node has a key, an optional typed value (GenericValue.h) and ordered
// children, found by '/'-separated paths. Lookups that find nothing: FindPath
// returns null, Get throws range_error, operator[] returns a placeholder node
// whose value access throws. Several children may share a key; lookups find
// the last one added, iteration sees them all.
//
// The tree has no lock: structure changes (Add, placeholders, assignment) may
// not run while another thread uses the tree. Replacing the value of an
// existing node (SetValue, Set on an existing key) is safe while other threads
// read it: they see the old or the new value.

#include "Util/GenericValue.h"

#include <atomic>
#include <map>
#include <memory>
#include <string>

namespace Util
{
  namespace Config
  {
    class Node
    {
    public:
      using Ptr_t = std::shared_ptr<Node>;

      template <bool IsConst>
      class IteratorBase
      {
      public:
        using NodeType = std::conditional_t<IsConst, const Node, Node>;

        IteratorBase() = default;
        explicit IteratorBase(std::shared_ptr<Node> node)
          : m_node(std::move(node))
        {
        }

        NodeType &operator*() const { return *m_node; }
        NodeType *operator->() const { return m_node.get(); }
        IteratorBase &operator++()
        {
          m_node = m_node->m_nextSibling;
          return *this;
        }
        IteratorBase operator++(int)
        {
          IteratorBase old(*this);
          ++*this;
          return old;
        }
        bool operator==(const IteratorBase &other) const { return m_node == other.m_node; }
        bool operator!=(const IteratorBase &other) const { return m_node != other.m_node; }

      private:
        std::shared_ptr<Node> m_node;
      };

      using iterator = IteratorBase<false>;
      using const_iterator = IteratorBase<true>;

      explicit Node(const std::string &key);
      explicit Node(const char *key);
      Node(const Node &that);
      Node(Node &&that) noexcept;
      ~Node();

      // Assignment replaces the key, the value and the children; the node's
      // place in its own tree (its next sibling), its placeholders and its
      // missing flag stay as they were. Copies are deep; values are cloned.
      Node &operator=(const Node &that);
      Node &operator=(Node &&that) noexcept;

      const std::string &Key() const { return m_key; }

      // True for a placeholder handed out by operator[] for a missing key.
      bool IsMissing() const { return m_missing; }

      bool HasChildren() const { return m_firstChild != nullptr; }

      iterator begin() { return iterator(m_firstChild); }
      iterator end() { return iterator(); }
      const_iterator begin() const { return const_iterator(m_firstChild); }
      const_iterator end() const { return const_iterator(); }

      Node *FindPath(const std::string &path);
      const Node *FindPath(const std::string &path) const;
      Node &Get(const std::string &path);
      const Node &Get(const std::string &path) const;
      Node &operator[](const std::string &path);
      const Node &operator[](const std::string &path) const;

      // Throws range_error on a placeholder, logic_error without a value.
      void CheckExists() const;
      bool HasValue() const { return GetValue() != nullptr; }
      std::shared_ptr<GenericValue> GetValue() const { return m_value.load(); }

      template <typename T>
      T Value() const
      {
        return ExistingValue()->template Value<T>();
      }

      template <typename T>
      T ValueAs() const
      {
        return ExistingValue()->template ConvertTo<T>();
      }

      template <typename T>
      T ValueAsDefault(const T &defaultValue) const
      {
        auto value = GetValue();
        return value ? value->template ConvertTo<T>() : defaultValue;
      }

      // Stores a value: one of the same type is overwritten in place (every
      // node sharing it sees the change), otherwise a new value replaces the
      // old one. Throws range_error on a placeholder.
      template <ConfigValueType T>
      void SetValue(const T &value)
      {
        if (m_missing)
          ThrowNotFound(m_key);
        auto current = GetValue();
        if (current && current->template Is<T>())
          current->template Set<T>(value);
        else
          m_value.store(std::make_shared<ValueInstance<T>>(value));
      }

      void SetValue(const char *value) { SetValue(std::string(value)); }

      // Stores a value pointer as it is (shared with its other holders).
      void SetValuePointer(std::shared_ptr<GenericValue> value) { m_value.store(std::move(value)); }

      // The child of that key (or path) gets the value; it is added when
      // there is none.
      template <ConfigValueType T>
      Node &Set(const std::string &key, const T &value)
      {
        Node *node = FindPath(key);
        if (!node)
          node = &Add(key);
        node->SetValue(value);
        return *node;
      }

      Node &Set(const std::string &key, const char *value) { return Set(key, std::string(value)); }

      // Adds a new node at the end of the path (intermediate nodes are found
      // or created); the last one is always new, even when its key exists.
      Node &Add(const std::string &path);

      // Appends the node as the last child; lookups of its key now find it.
      void AddChild(Ptr_t child);

      [[noreturn]] static void ThrowNotFound(const std::string &name);
      [[noreturn]] static void ThrowNoValue(const std::string &key);

    private:
      struct MissingTag {};
      Node(const std::string &key, MissingTag);

      // The value, loaded once, after the checks of CheckExists.
      std::shared_ptr<GenericValue> ExistingValue() const;
      Node *Walk(const std::string &path) const;
      Node &LookupOrPlaceholder(const std::string &path) const;
      void TakeContents(Node &that) noexcept;

      std::string m_key;
      std::atomic<std::shared_ptr<GenericValue>> m_value;
      Ptr_t m_nextSibling;
      Ptr_t m_firstChild;
      Ptr_t m_lastChild;
      std::map<std::string, Ptr_t> m_children;
      mutable std::map<std::string, std::unique_ptr<Node>> m_missingNodes;
      bool m_missing = false;
    };
  }
}

#endif
