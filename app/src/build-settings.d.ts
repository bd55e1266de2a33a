/** The library server's origin, fixed when the bundle is built. */
declare const __LIBRARY_SERVER_URL__: string;
