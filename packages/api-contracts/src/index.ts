/**
 * Endpoint paths and their request and answer schemas, shared by the backend and every client.
 * Paths hold the path from the host root; `:type`, `:id` and `:resourceId` mark path parameters.
 */
export * from './enums.js';
export * from './common.js';
export * from './records.js';
export * from './auth.js';
export * from './security.js';
export * from './account.js';
export * from './integrations.js';
export * from './tasks.js';
export * from './errorReport.js';
