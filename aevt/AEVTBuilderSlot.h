#pragma once
// A process-wide slot that holds a builder class. Each builder class fills its
// own slot while the program loads (its `load`), and callers reach the builder
// through the slot: `aevt::type->make(code)`.

template <typename Builder>
class AEVTBuilderSlot {
public:
    // Stores the class object unless the slot holds one already, so the first
    // registration stays.
    void registerClass(const Builder &builderClass)
    {
        if (!m_class)
            m_class = &builderClass;
    }

    const Builder *get() const { return m_class; }
    const Builder *operator->() const { return m_class; }

private:
    const Builder *m_class = nullptr;
};

namespace aevt {

// The one object that stands for a builder class, as a class object does on
// the Mac; builders keep no state, so it is all a slot needs to hold.
template <typename Builder>
inline constexpr Builder classObject{};

} // namespace aevt
