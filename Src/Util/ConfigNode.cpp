/*
 * Keeps configuration as a tree of named nodes addressed by paths such as "a/b". A node links its
 * children in insertion order through next-sibling pointers and also indexes them by key; AddChild
 * updates both, and path lookups use only the index. For an absent path FindPath gives null, Get
 * throws, and operator[] gives a placeholder that ExistingValue rejects. Copy assignment builds a
 * full duplicate and swaps it in through TakeContents, which the move operations use directly.
 */
#include "Util/NewConfig.h"
#include "Util/Format.h"

#include <stdexcept>

namespace Util
{
  namespace Config
  {
    void Node::ThrowNotFound(const std::string &name)
    {
      throw std::range_error("Node \"" + name + "\" does not exist");
    }

    // Not related to the range_error of ThrowNotFound: a handler for std::runtime_error catches a
    // missing node but not a missing value.
    void Node::ThrowNoValue(const std::string &key)
    {
      throw std::logic_error("Node \"" + key + "\" has no value");
    }

    Node::Node(const std::string &key)
      : m_key(key)
    {
    }

    Node::Node(const char *key)
      : m_key(key)
    {
    }

    Node::Node(const std::string &key, MissingTag)
      : m_key(key),
        m_missing(true)
    {
    }

    Node::Node(const Node &that)
      : Node(std::string())
    {
      *this = that;
    }

    Node::Node(Node &&that) noexcept
      : Node(std::string())
    {
      TakeContents(that);
    }

    Node::~Node()
    {
      // Release a long list of children one by one instead of through the
      // chain of next-sibling pointers, which would recurse once per child.
      m_children.clear();
      m_lastChild.reset();
      Ptr_t child = std::move(m_firstChild);
      // A count of 1 means the chain alone owns the child, which is why the index and m_lastChild
      // are released first. A child held elsewhere ends the loop and keeps its later siblings.
      while (child && child.use_count() == 1)
      {
        Ptr_t next = std::move(child->m_nextSibling);
        child = std::move(next);
      }
    }

    // Exchanges key, value and children with that node; both keep their own
    // next sibling, placeholders and missing flag.
    void Node::TakeContents(Node &that) noexcept
    {
      std::swap(m_key, that.m_key);
      // The value moves by separate loads and stores, so for a moment both nodes hold the value of
      // `that`.
      auto mine = m_value.load();
      m_value.store(that.m_value.load());
      that.m_value.store(std::move(mine));
      std::swap(m_firstChild, that.m_firstChild);
      std::swap(m_lastChild, that.m_lastChild);
      std::swap(m_children, that.m_children);
    }

    Node &Node::operator=(const Node &that)
    {
      if (this == &that)
        return *this;
      // Build the copy first: the source may lie inside this node's subtree.
      Node copy(that.m_key);
      if (auto value = that.GetValue())
        copy.m_value.store(value->MakeCopy());
      for (const Node &child : that)
        copy.AddChild(std::make_shared<Node>(child));
      // The old contents are destroyed with `copy` on return; if `that` lay in this subtree, it
      // goes with them.
      TakeContents(copy);
      return *this;
    }

    Node &Node::operator=(Node &&that) noexcept
    {
      if (this != &that)
        TakeContents(that);
      return *this;
    }

    // An empty path splits into one empty piece, so it looks for a child with the empty key
    // instead of returning this node.
    Node *Node::Walk(const std::string &path) const
    {
      const Node *current = this;
      for (const auto &piece : TextBuilder(path).Split('/'))
      {
        auto it = current->m_children.find(piece);
        if (it == current->m_children.end())
          return nullptr;
        current = it->second.get();
      }
      return const_cast<Node *>(current);
    }

    Node *Node::FindPath(const std::string &path)
    {
      return Walk(path);
    }

    const Node *Node::FindPath(const std::string &path) const
    {
      return Walk(path);
    }

    Node &Node::Get(const std::string &path)
    {
      Node *node = Walk(path);
      if (!node)
        ThrowNotFound(path);
      return *node;
    }

    const Node &Node::Get(const std::string &path) const
    {
      const Node *node = Walk(path);
      if (!node)
        ThrowNotFound(path);
      return *node;
    }

    // With only "a" present, "a/b/c" returns a placeholder with key "b" kept by "a", so a later
    // error names "b", not the whole path.
    Node &Node::LookupOrPlaceholder(const std::string &path) const
    {
      const Node *current = this;
      for (const auto &piece : TextBuilder(path).Split('/'))
      {
        auto it = current->m_children.find(piece);
        if (it != current->m_children.end())
        {
          current = it->second.get();
          continue;
        }
        // The first missing piece gets a placeholder kept by the last node
        // found, reused for later lookups of the same key.
        auto &slot = current->m_missingNodes[piece];
        if (!slot)
          slot.reset(new Node(piece, MissingTag()));
        return *slot;
      }
      return const_cast<Node &>(*current);
    }

    Node &Node::operator[](const std::string &path)
    {
      return LookupOrPlaceholder(path);
    }

    const Node &Node::operator[](const std::string &path) const
    {
      return LookupOrPlaceholder(path);
    }

    void Node::CheckExists() const
    {
      ExistingValue();
    }

    std::shared_ptr<GenericValue> Node::ExistingValue() const
    {
      // Tested before the value, so that an absent node is reported as nonexistent rather than as
      // having no value.
      if (m_missing)
        ThrowNotFound(m_key);
      auto value = GetValue();
      if (!value)
        ThrowNoValue(m_key);
      return value;
    }

    // Reuses existing nodes along the way but creates the last one anew: adding "a/b" twice gives
    // one "a" with two children "b".
    Node &Node::Add(const std::string &path)
    {
      const auto pieces = TextBuilder(path).Split('/');
      Node *current = this;
      for (size_t i = 0; i + 1 < pieces.size(); ++i)
      {
        auto it = current->m_children.find(pieces[i]);
        if (it != current->m_children.end())
        {
          current = it->second.get();
        }
        else
        {
          auto child = std::make_shared<Node>(pieces[i]);
          current->AddChild(child);
          current = child.get();
        }
      }
      auto node = std::make_shared<Node>(pieces.back());
      current->AddChild(node);
      return *node;
    }

    void Node::AddChild(Ptr_t child)
    {
      if (m_lastChild)
        m_lastChild->m_nextSibling = child;
      else
        m_firstChild = child;
      m_lastChild = child;
      // For a repeated key the index now finds the newer child, while the older one stays in the
      // sibling chain.
      m_children[child->m_key] = std::move(child);
    }
  }
}
