/** The backend requests behind the actions on a connected tool. Each rejects with its failure. */
import { apiClient } from '../api/client';
import { isRecord } from '../utils/isRecord';

interface ConnectionTestAnswer {
  connected: boolean;
  userEmail?: string;
  workspaceName?: string;
  disconnectedReason?: string;
}

/** One saved destination as the resources endpoint takes it. */
export interface ResourceWire {
  resourceType: string;
  externalResourceId: string;
  name: string;
  workspaceId: string | null;
  workspaceName: string | null;
}

const toolPath = (key: string) => `/api/integrations/${encodeURIComponent(key)}`;
const textOf = (value: unknown) => (typeof value === 'string' ? value : undefined);

/** POST `/api/integrations/<key>/verify`; the answer is read at the body's top level. */
export async function testConnection(key: string): Promise<ConnectionTestAnswer> {
  const response = await apiClient.post<unknown>(`${toolPath(key)}/verify`);
  const body = isRecord(response.data) ? response.data : {};
  const answer: ConnectionTestAnswer = { connected: body.connected === true };
  const userEmail = textOf(body.userEmail);
  const workspaceName = textOf(body.workspaceName);
  const disconnectedReason = textOf(body.disconnectedReason);
  if (userEmail !== undefined) answer.userEmail = userEmail;
  if (workspaceName !== undefined) answer.workspaceName = workspaceName;
  if (disconnectedReason !== undefined) answer.disconnectedReason = disconnectedReason;
  return answer;
}

export async function disconnectTool(key: string): Promise<void> {
  await apiClient.post(`${toolPath(key)}/disconnect`);
}

/** PUT the user's primary tool, by its upper-case wire type. */
export async function choosePrimaryTool(wireType: string): Promise<void> {
  await apiClient.put('/api/preferences/primary-integration', { integrationType: wireType });
}

/** Replaces every saved destination of the tool; answers the saved list as sent (unchecked). */
export async function replaceSavedDestinations(key: string, resources: ResourceWire[]): Promise<unknown[]> {
  const response = await apiClient.put<unknown>(`/api/preferences/integrations/${encodeURIComponent(key)}/resources`, {
    resources,
  });
  const body: unknown = response.data;
  const saved = isRecord(body) && isRecord(body.data) ? body.data.savedResources : undefined;
  const list: unknown[] = Array.isArray(saved) ? saved : [];
  return list;
}
