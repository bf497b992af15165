/* Identifiers of the setup program's resources and controls; shared by install.rc and the
   code, so plain #defines. */
#pragma once

#define IDI_SETUP 102
#define IDI_BROWSE 134
#define IDB_WIZARD_PICTURE 105
#define IDD_MESSAGE 106
#define RT_SETUP_ITEM 300

/* Wizard page templates by slot. */
#define IDD_PAGE_WELCOME 1000
#define IDD_PAGE_LICENSE 1001
#define IDD_PAGE_BEFORE 1002
#define IDD_PAGE_FOLDER 1004
#define IDD_PAGE_PROGRESS 1005
#define IDD_PAGE_AFTER 1006
#define IDD_PAGE_COMPLETE 1007
/* The tasks page (no slot of its own: it follows the folder page when the package has tasks). */
#define IDD_PAGE_TASKS 1008

/* Page controls. */
#define IDC_PAGE_TEXT 1002
#define IDC_FOLDER_EDIT 1008
#define IDC_BROWSE 1022
#define IDC_PROGRESS_BAR 1008
#define IDC_STATUS_TEXT 104
#define IDC_LAUNCH_CHECK 1004
#define IDC_LICENSE_ACCEPT 1030
#define IDC_LICENSE_DECLINE 1031
#define IDC_TASKS_HEADING 1050
#define IDC_TASKS_BODY 1051
/* The tasks' check boxes, in the package's order: as many as format::MAX_TASKS (8). */
#define IDC_TASK_FIRST 1052
#define IDC_TASK_LAST 1059

/* Message dialog controls. */
#define IDC_MESSAGE_TEXT 1254
#define IDC_MESSAGE_PATH 1021
#define IDC_MESSAGE_BROWSE 1022
#define IDC_MESSAGE_BUTTON1 1014
#define IDC_MESSAGE_BUTTON2 1015
#define IDC_MESSAGE_BUTTON3 1016
#define IDC_MESSAGE_BUTTON4 1017
#define IDC_RESTART_NOW 1095
#define IDC_RESTART_LATER 1096

/* The folder browser's template and its path field; the other controls keep the identifiers
   that the common Save As dialog expects in an old-style template. */
#define IDD_BROWSE_FOLDER 303
#define IDC_BROWSE_PATH 8202

/* The language page, shown before the wizard when the package asks for it. */
#define IDD_LANGUAGE 1010
#define IDC_LANGUAGE_PROMPT 1040
#define IDC_LANGUAGE_LIST 1041
