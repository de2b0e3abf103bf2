#pragma once
// Shows the busy cursor for the lifetime of a scope object; nested objects restore in turn.
namespace anvira {

class TCursorHourGlass {
public:
    TCursorHourGlass();
    ~TCursorHourGlass();
    TCursorHourGlass(const TCursorHourGlass&) = delete;
    TCursorHourGlass& operator=(const TCursorHourGlass&) = delete;

private:
    bool set_ = false;
};

} // namespace anvira
