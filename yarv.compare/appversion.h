#pragma once
// The program's name and version as the windows show them.

#define YARV_APP_NAME "洛卡维诺"
#define YARV_VERSION_TEXT "版本号：V2.6.25.1091"
#define YARV_VERSION_FULL "2.6.25.1091"
#define YARV_VERSION_MAJOR 2
#define YARV_VERSION_MINOR 6
// The help page the tool bar's help button opens.
#define YARV_HELP_URL "https://dulkavon.example/yarv.compare/help"
