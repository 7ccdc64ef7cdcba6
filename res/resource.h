#ifndef RES_RESOURCE_H
#define RES_RESOURCE_H

// Ids of the monitor's resources, shared by the resource script and the code.

// Status dialog
#define IDD_STATUS 102
#define IDC_STOP 1032
#define IDC_START 1031
#define IDC_SERVICES 1033
#define IDC_VERSION 1013
#define IDC_STATE 1030

// Connection page
#define IDD_CONNECTION 136
#define IDC_SERVER 1012
#define IDC_SERVER_LABEL 1011
#define IDC_CONNECTION_INFO 1025
#define IDC_ADMIN_PORT 1014
#define IDC_PORT_LABEL 1013

// Images
#define IDI_MONITOR 128
#define IDB_STATE_BULLETS 133

// Commands of the Settings/Quit popup menus
#define ID_SETTINGS 32772
#define ID_QUIT 32773

// Strings, in every language table
#define IDS_WINSOCK_INIT_FAILED 5
#define IDS_PAGE_CONNECTION 100
#define IDS_CONNECTION_INFO 101
#define IDS_SERVER_LABEL 102
#define IDS_ADMIN_PORT_LABEL 103
#define IDS_MENU_SETTINGS 104
#define IDS_MENU_QUIT 105
#define IDS_COL_LICENSES 301
#define IDS_VERSION_FORMAT 306
#define IDS_COL_ACTIVE 307
#define IDS_COL_SERVICE 325
#define IDS_COL_AMOUNT 326
// The state words: IDS_STATE_STOPPED - 1 + a service state (SERVICE_STOPPED 1 ... SERVICE_PAUSED 7).
#define IDS_STATE_STOPPED 315
#define IDS_STATE_START_PENDING 316
#define IDS_STATE_STOP_PENDING 317
#define IDS_STATE_RUNNING 318
#define IDS_STATE_CONTINUE_PENDING 319
#define IDS_STATE_PAUSE_PENDING 320
#define IDS_STATE_PAUSED 321

#endif
