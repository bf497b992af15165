#pragma once
// Resource and control ids of setup.exe.
#define IDI_SETUP 1
#define IDD_PROGRESS 100
#define IDC_PROGRESS_TITLE 101
#define IDC_PROGRESS_STATUS 102
#define IDC_PROGRESS_BAR 103
