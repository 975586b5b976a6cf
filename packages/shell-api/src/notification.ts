/** The notification plugin: desktop notifications. */
import { invoke } from './transport';

export type NotificationPermission = 'granted' | 'denied' | 'default';

export interface NotificationOptions {
  title: string;
  body?: string;
}

export function isPermissionGranted(): Promise<boolean> {
  return invoke<boolean>('plugin:notification|is_permission_granted');
}

export function requestPermission(): Promise<NotificationPermission> {
  return invoke<NotificationPermission>('plugin:notification|request_permission');
}

export function sendNotification(options: NotificationOptions): Promise<void> {
  return invoke<void>('plugin:notification|notify', { options });
}
