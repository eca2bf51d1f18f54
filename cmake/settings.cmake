# The application's settings, set once here. They are generated into the C++ configuration
# (src/main/project_config.hpp.in), the page (settings.js's @NAME@ placeholders, filled in when the
# page is embedded) and the package files (packaging/). The version is PROJECT_VERSION. The
# identifier names the data folder, the desktop entry, the AppStream component and the window's
# class, so the desktop can match window, menu entry and icon.
set(GRIDLARK_PRODUCT_NAME "Gridlark")
set(GRIDLARK_VERSION ${PROJECT_VERSION})
set(GRIDLARK_APP_ID "com.quillmoss.tilebay")
set(GRIDLARK_SERVER_PORT 8000)
set(GRIDLARK_WEBSITE "https://gridlark.example")
set(GRIDLARK_WEBSITE_TEXT "gridlark.example")
set(GRIDLARK_SUPPORT_MAILBOX "support@gridlark.example")
