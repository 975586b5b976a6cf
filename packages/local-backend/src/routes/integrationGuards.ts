/** Checks shared by the endpoints that act on a user's task tool. */
import type { IntegrationType } from '../contracts.js';
import { clientSource, type Ctx } from '../http/context.js';
import { HttpError } from '../http/errors.js';
import type { Connection } from '../state/integrations.js';
import type { UserRecord } from '../state/users.js';
import { TOOLS } from '../tools.js';

export function refuseGated(type: IntegrationType): void {
  const tool = TOOLS[type];
  if (tool.gateLabel) throw new HttpError(403, 'INTEGRATION_GATED', `${tool.name} is not available yet`);
}

/**
 * The connection, when the tool still accepts it. A tool that withdrew its authorisation is found
 * out here: the row turns disconnected (an event goes out) and the caller gets the 409 that makes
 * clients offer a reconnect.
 */
export function requireLiveConnection(ctx: Ctx, user: UserRecord, type: IntegrationType): Connection {
  const { integrations } = ctx.app.state;
  const connection = integrations.get(user.id, type);
  const name = TOOLS[type].name;
  if (!connection.connected) {
    throw new HttpError(409, 'INTEGRATION_NOT_CONNECTED', `${name} is not connected`, {
      integrationType: type,
    });
  }
  if (connection.revoked) {
    integrations.markDisconnected(user.id, type, clientSource(ctx) ?? 'api');
    throw new HttpError(409, 'INTEGRATION_DISCONNECTED', `${name} needs to be reconnected`, {
      integrationType: type,
    });
  }
  return connection;
}
