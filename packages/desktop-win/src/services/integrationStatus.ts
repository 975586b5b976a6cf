/** The backend's status list of the user's task tools. */
import { INTEGRATIONS_STATUS_PATH } from '@quorvane/api-contracts';
import { apiClient } from '../api/client';
import { isNonEmptyText } from '../utils/isNonEmptyText';
import { isRecord } from '../utils/isRecord';

interface StatusAnswer {
  /** The rows as sent; not yet checked one by one. */
  rows: unknown[];
  primaryIntegrationType: string | null;
  effectivePrimaryIntegrationType: string | null;
}

/** The answer's payload did not hold a list of rows. */
export class UnexpectedStatusFormat extends Error {
  constructor(readonly value: unknown) {
    super('The integration status answer holds no list of integrations');
    this.name = 'UnexpectedStatusFormat';
  }
}

/**
 * GET the status list. A payload without `integrations` is an empty list; a body without a payload
 * object, or rows that are not a list, reject with `UnexpectedStatusFormat`. Request failures
 * reject unchanged.
 */
export async function fetchIntegrationStatus(signal?: AbortSignal): Promise<StatusAnswer> {
  const response = await apiClient.get<unknown>(INTEGRATIONS_STATUS_PATH, signal ? { signal } : {});
  const body: unknown = response.data;
  if (!isRecord(body) || !isRecord(body.data)) throw new UnexpectedStatusFormat(body);
  const payload = body.data;
  const rows = payload.integrations ?? [];
  if (!Array.isArray(rows)) throw new UnexpectedStatusFormat(rows);
  return {
    rows,
    primaryIntegrationType: isNonEmptyText(payload.primaryIntegrationType) ? payload.primaryIntegrationType : null,
    effectivePrimaryIntegrationType: isNonEmptyText(payload.effectivePrimaryIntegrationType)
      ? payload.effectivePrimaryIntegrationType
      : null,
  };
}
