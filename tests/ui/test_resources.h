/*
 * Dialog template and control ids the window-layer tests share with their resource script.
 */
#ifndef TESTS_UI_TEST_RESOURCES_H
#define TESTS_UI_TEST_RESOURCES_H

// Templates of the window-layer tests (test_resources.rc).
#define IDD_TEST_DIALOG 201
#define IDD_TEST_PAGE 202
#define IDD_TEST_PAGE_OTHER 203

#define IDC_TEST_EDIT 1001
#define IDC_TEST_STATIC 1002
#define IDC_TEST_LIST 1003
#define IDC_TEST_BUTTON 1004
#define IDC_TEST_FRAME_STATIC 1005
#define IDC_PAGE_EDIT 1011

#endif
