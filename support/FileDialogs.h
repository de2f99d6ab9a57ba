// The open and save file dialog with its remembered folder and filter.
#pragma once
#include <windows.h>

#include <cstdint>

enum : uint32_t { kFileDialogSave = 2 };

// What the file dialogs remember from one to the next: the last folder and
// the last filter index (0 = none).
struct FileDialogMemory {
    wchar_t folder[260] = {};
    int32_t filterIndex = 0;

    // Keeps at most 259 units of text as the folder.
    void SetFolder(const wchar_t* text, int32_t n);
};

// The memory that every file dialog of the module shares.
FileDialogMemory& GetFileDialogMemory();

// The open dialog, or with kFileDialogSave in flags the save dialog; true
// when the user chose a file, whose path is then in path. The filter's pairs
// (description, pattern) are separated by '%'. memory null: the module's.
bool ShowFileDialog(HWND owner, wchar_t* path, int32_t pathUnits, const wchar_t* filter, const wchar_t* title,
                    bool multiSelect, uint32_t flags, FileDialogMemory* memory = nullptr);
