#pragma once
// Helpers for the singly linked lists of the library (classes, blocks, fix-ups, constants).
namespace garvo::detail {

// Deletes the elements after self one by one, so that long lists need no deep recursion.
template <class T> void DeleteSuccessors(T* self) {
    T* p = self->Next;
    self->Next = nullptr;
    while (p) {
        T* next = p->Next;
        p->Next = nullptr;
        delete p;
        p = next;
    }
}

// Appends item at the end of the list that begins (or continues) at from.
template <class T> void AppendToList(T* from, T* item) {
    if (!item)
        return;
    T* p = from;
    while (p->Next)
        p = p->Next;
    p->Next = item;
}

} // namespace garvo::detail
