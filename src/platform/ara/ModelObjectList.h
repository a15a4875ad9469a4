#pragma once

#include <algorithm>
#include <memory>
#include <vector>

namespace zantic::ara
{
/** The children a model object owns, in order, with a plain list of them for callers. */
template <class Object>
class ModelObjectList
{
public:
    const std::vector<Object*>& get() const noexcept   { return view; }

    Object* add (std::unique_ptr<Object> object)
    {
        auto* added = object.get();
        owned.push_back (std::move (object));
        view.push_back (added);
        return added;
    }

    /** Hands the object back to the caller; null when it is not in the list. */
    std::unique_ptr<Object> release (const Object* object)
    {
        const auto it = std::find_if (owned.begin(), owned.end(), [object] (const auto& o) { return o.get() == object; });

        if (it == owned.end())
            return {};

        auto released = std::move (*it);
        owned.erase (it);
        view.erase (std::find (view.begin(), view.end(), object));
        return released;
    }

    bool contains (const Object* object) const noexcept
    {
        return std::find (view.begin(), view.end(), object) != view.end();
    }

    /** Stable sort of the plain list; true when the order changed. */
    template <typename Less>
    bool sort (Less&& less)
    {
        auto sorted = view;
        std::stable_sort (sorted.begin(), sorted.end(), less);

        if (sorted == view)
            return false;

        view = std::move (sorted);
        return true;
    }

private:
    std::vector<std::unique_ptr<Object>> owned;
    std::vector<Object*> view;
};

/** Objects another object refers to without owning them, in the order they were added. */
template <class Object>
class ModelObjectReferences
{
public:
    const std::vector<Object*>& get() const noexcept   { return list; }
    void add (Object* object)                          { list.push_back (object); }
    void remove (const Object* object)                 { list.erase (std::remove (list.begin(), list.end(), object), list.end()); }
    bool contains (const Object* object) const noexcept   { return std::find (list.begin(), list.end(), object) != list.end(); }

    template <typename Less>
    bool sort (Less&& less)
    {
        auto sorted = list;
        std::stable_sort (sorted.begin(), sorted.end(), less);

        if (sorted == list)
            return false;

        list = std::move (sorted);
        return true;
    }

private:
    std::vector<Object*> list;
};
} // namespace zantic::ara
