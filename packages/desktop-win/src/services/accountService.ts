/** The account screen's requests: who is signed in, and the one-time key for the web portal. */
import { PORTAL_KEY_PATH, PROFILE_PATH } from '@quorvane/api-contracts';
import { apiClient } from '../api/client';
import { isNonEmptyText } from '../utils/isNonEmptyText';
import { isRecord } from '../utils/isRecord';

export async function fetchAccountEmail(): Promise<string> {
  const { data: body } = await apiClient.get<unknown>(PROFILE_PATH);
  const data = isRecord(body) && body.success === true ? body.data : undefined;
  if (!isRecord(data) || typeof data.email !== 'string') throw new Error('Failed to fetch account profile');
  return data.email;
}

/** A one-time key with which the web portal signs the user in. */
export async function getPortalAuthKey(): Promise<string> {
  const { data } = await apiClient.post<unknown>(PORTAL_KEY_PATH);
  const authKey = isRecord(data) ? data.authKey : undefined;
  if (!isNonEmptyText(authKey)) throw new Error('No portal auth key returned');
  return authKey;
}
