/** The web client's door to the native shell: command calls, shell events and the plugins. */
export * from './transport';
export * from './deepLink';
export * from './events';
export * from './keptCapture';
export * from './notification';
export * from './oauth';
export * from './process';
export * from './shell';
export * from './updater';
export * from './window';
