// The module's record of itself (instance handle, owner of its message boxes,
// default box title, saved cursor) and the message boxes.
#pragma once
#include <windows.h>

#include <cstdint>

#include "support/WideString.h"

class cInstanceHolder {
public:
    explicit cInstanceHolder(HINSTANCE instance = nullptr);
    ~cInstanceHolder();
    cInstanceHolder(const cInstanceHolder&) = delete;
    cInstanceHolder& operator=(const cInstanceHolder&) = delete;

    void Init(HINSTANCE instance, HWND owner);
    HWND GetOwner() const;
    const wchar_t* SetTitle(const wchar_t* text);
    void SetSysCursor(int cursorId);
    void RestoreCursor();
    int ShowMessageIds(UINT textId, UINT captionId, UINT flags);
    int ShowMessageFmt(const wchar_t* argument, UINT captionId, UINT formatId, UINT flags);

    HINSTANCE GetInstance() const { return instance; }
    const wchar_t* GetTitle() const { return title; }
    void SetOwner(HWND window) { owner = window; }
    HWND GetOwnerField() const { return owner; }

protected:
    HINSTANCE instance;
    HWND owner;
    wchar_t* title;
    HCURSOR savedCursor;
};

// The services every dialog object carries: the record above and the
// dialog's window.
class cDlgFuncsHolder : public cInstanceHolder {
public:
    explicit cDlgFuncsHolder(HINSTANCE instance = nullptr) : cInstanceHolder(instance), window(nullptr) {}

    const wchar_t* ChooseCaption(const wchar_t* caption);
    int ShowResMessage(UINT textId, UINT flags, const wchar_t* caption);
    int ShowMessage(const wchar_t* text, UINT flags, const wchar_t* caption);

    HWND GetWindow() const { return window; }
    void SetWindow(HWND w) { window = w; }

protected:
    HWND window;
};

extern cInstanceHolder g_instanceHolder;

int ShowMessageBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT flags);
int ShowOwnerMessageBox(HWND owner, const wchar_t* text, UINT flags, const wchar_t* caption);
int DlgMessageBox(HINSTANCE instance, HWND owner, UINT textId, UINT flags, const wchar_t* caption);

bool SetDlgItemTextFmt(HWND dialog, int itemId, const wchar_t* text);
bool SetDlgItemTextFmtA(HWND dialog, int itemId, const char* text);

// Test seam: receives every box of ShowMessageBox instead of the screen
// while set; returns the box's answer.
typedef int (*MessageBoxHook)(HWND owner, const wchar_t* text, const wchar_t* caption, UINT flags);
void SetMessageBoxHookForTest(MessageBoxHook hook);
