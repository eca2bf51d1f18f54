// The application's own settings, filled in when the program is built.
export const APP_SETTINGS = Object.freeze({
  version: '@GRIDLARK_VERSION@',
  serverPort: '@GRIDLARK_SERVER_PORT@',
  supportMailbox: '@GRIDLARK_SUPPORT_MAILBOX@',
  website: '@GRIDLARK_WEBSITE@',
  websiteText: '@GRIDLARK_WEBSITE_TEXT@',
  dataFolder: '~/.config/@GRIDLARK_APP_ID@',
});
