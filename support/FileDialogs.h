// The open and save file dialog with its remembered folder and filter.
#pragma once
#include <windows.h>

#include <cstdint>

enum : uint32_t { kFileDialogSave = 2 };

bool ShowFileDialog(HWND owner, wchar_t* path, int32_t pathUnits, const wchar_t* filter, const wchar_t* title,
                    bool multiSelect, uint32_t flags);
// The module-wide memory of the file dialogs.
const wchar_t* GetFileDialogFolder();
int32_t GetFileDialogFilterIndex();
void SetFileDialogMemoryForTest(const wchar_t* folder, int32_t filterIndex);
