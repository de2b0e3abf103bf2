#pragma once
// Every slot and event handler of the shell runs its work through RunGuarded: an exception
// that escapes the work goes to the main window's exception display (a plain error box when
// no main window exists) and never unwinds through Qt's signal or event frames.
#include <functional>

namespace anvira {

void RunGuarded(const std::function<void()>& work) noexcept;

} // namespace anvira
