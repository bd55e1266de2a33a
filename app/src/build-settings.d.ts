/** The library server's origin, fixed when the bundle is built. */
declare const __LIBRARY_SERVER_URL__: string;
/** The application's version, from the repository's VERSION file. */
declare const __APP_VERSION__: string;
