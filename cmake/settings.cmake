# The application's settings, defined once: the C++ configuration and the page's files both
# take them from here.
set(GRIDLARK_VERSION ${PROJECT_VERSION})
set(GRIDLARK_IDENTIFIER "com.quillmoss.tilebay")
set(GRIDLARK_SERVER_PORT 8000)
set(GRIDLARK_SUPPORT_MAILBOX "support@gridlark.example")
set(GRIDLARK_WEBSITE "https://gridlark.example")
set(GRIDLARK_WEBSITE_TEXT "gridlark.example")
