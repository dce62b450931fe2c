// Every entry point that the user or a timer starts (a slot, a menu handler, a UI step's caller) runs
// its body through guarded(): an error that escapes the body is reported in the standard error box
// instead of leaving a Qt slot, which Qt treats as undefined behaviour.
#pragma once

#include <exception>
#include <utility>

namespace SlotGuard {

// Reports an error that escaped an entry point through the dialog seam.
void report(const std::exception &error) noexcept;
void reportUnknown() noexcept;

template <typename Body> void guarded(Body &&body) noexcept
{
    try {
        std::forward<Body>(body)();
    } catch (const std::exception &error) {
        report(error);
    } catch (...) {
        reportUnknown();
    }
}

// A slot for connect() that runs a member function through guarded(); signal arguments are passed on.
template <typename Object, typename... Args> auto slot(Object *object, void (Object::*method)(Args...))
{
    return [object, method](Args... args) { guarded([&] { (object->*method)(args...); }); };
}

} // namespace SlotGuard
