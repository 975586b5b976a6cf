/** Task-tool status, connection test, disconnect, the primary tool, saved destinations and containers. */
import {
  INTEGRATIONS_STATUS_PATH,
  INTEGRATION_CONTAINERS_PATH,
  INTEGRATION_RESOURCES_PATH,
  INTEGRATION_TYPES,
  INTEGRATION_TYPE_DISCONNECT_PATH,
  INTEGRATION_TYPE_VERIFY_PATH,
  IntegrationContainersQuerySchema,
  IntegrationResourceParamsSchema,
  IntegrationTypeParamsSchema,
  PRIMARY_INTEGRATION_PATH,
  PrimaryIntegrationSchema,
  ReplaceResourcesSchema,
  type IntegrationType,
} from '../contracts.js';
import { discardBody } from '../http/body.js';
import {
  clientSource,
  requireUser,
  validBody,
  validParams,
  validQuery,
  type Ctx,
  type Handler,
} from '../http/context.js';
import { ok } from '../http/reply.js';
import type { RouteDef } from '../http/router.js';
import type { State } from '../state/index.js';
import type { UserRecord } from '../state/users.js';
import { TOOLS, containerId, containerName } from '../tools.js';
import { requireLiveConnection } from './integrationGuards.js';

const changeSource = (ctx: Ctx) => clientSource(ctx) ?? 'api';

/** The chosen primary tool while it is connected, else the first connected tool, else none. */
function effectivePrimary(state: State, user: UserRecord): IntegrationType | null {
  const connected = (type: IntegrationType) => state.integrations.get(user.id, type).connected;
  const chosen = user.primaryIntegrationType;
  if (chosen && connected(chosen)) return chosen;
  return INTEGRATION_TYPES.find(connected) ?? null;
}

/**
 * One row per tool. Rows carry no `id` unless a test asks for them (`statusRowIds`): clients must
 * find a tool's key from its type, never from an id.
 */
function statusPayload(state: State, user: UserRecord) {
  const effective = effectivePrimary(state, user);
  const integrations = INTEGRATION_TYPES.map((type) => {
    const tool = TOOLS[type];
    const connection = state.integrations.get(user.id, type);
    const isPrimary = user.primaryIntegrationType === type;
    return {
      ...(state.statusRowIds ? { id: `row-${user.id}-${type.toLowerCase()}` } : {}),
      type,
      name: tool.name,
      brandColor: tool.brandColor,
      connected: connection.connected,
      workspaceName: connection.workspaceName,
      userEmail: connection.userEmail,
      isPrimary,
      isPrimaryIntegration: isPrimary,
      isEffectivePrimaryIntegration: effective === type,
      gated: tool.gateLabel !== undefined,
      gateLabel: tool.gateLabel ?? null,
      savedResources: connection.savedResources,
      ...(connection.defaultProject ? { defaultProject: connection.defaultProject } : {}),
    };
  });
  return {
    primaryIntegrationType: user.primaryIntegrationType,
    effectivePrimaryIntegrationType: effective,
    integrations,
  };
}

const status: Handler = (ctx) => {
  const user = requireUser(ctx);
  return ok({ success: true, data: statusPayload(ctx.app.state, user) });
};

const verify: Handler = async (ctx) => {
  const user = requireUser(ctx);
  const { type } = validParams(ctx, IntegrationTypeParamsSchema);
  await discardBody(ctx.req);
  const { integrations } = ctx.app.state;
  const connection = integrations.get(user.id, type);
  if (!connection.connected)
    return ok({ success: true, connected: false, disconnectedReason: 'INTEGRATION_NOT_CONNECTED' });
  const details = { userEmail: connection.userEmail, workspaceName: connection.workspaceName };
  if (connection.revoked) {
    integrations.markDisconnected(user.id, type, changeSource(ctx));
    return ok({
      success: true,
      connected: false,
      disconnectedReason: 'INTEGRATION_DISCONNECTED',
      ...details,
    });
  }
  return ok({ success: true, connected: true, ...details });
};

const disconnect: Handler = async (ctx) => {
  const user = requireUser(ctx);
  const { type } = validParams(ctx, IntegrationTypeParamsSchema);
  await discardBody(ctx.req);
  ctx.app.state.integrations.disconnect(user.id, type, changeSource(ctx));
  return ok({ success: true, message: `${TOOLS[type].name} disconnected` });
};

const setPrimary: Handler = async (ctx) => {
  const user = requireUser(ctx);
  const { integrationType } = await validBody(ctx, PrimaryIntegrationSchema);
  const previous = user.primaryIntegrationType;
  user.primaryIntegrationType = integrationType;
  const { state } = ctx.app;
  for (const type of new Set([previous, integrationType])) {
    if (type) state.integrations.touch(user.id, type, changeSource(ctx));
  }
  return ok({
    success: true,
    data: {
      primaryIntegrationType: integrationType,
      effectivePrimaryIntegrationType: effectivePrimary(state, user),
    },
  });
};

const replaceResources: Handler = async (ctx) => {
  const user = requireUser(ctx);
  const { type } = validParams(ctx, IntegrationResourceParamsSchema);
  const { resources } = await validBody(ctx, ReplaceResourcesSchema);
  requireLiveConnection(ctx, user, type);
  const { state } = ctx.app;
  const known = new Set(state.containers[type].map(containerId));
  const savedResources = state.integrations.replaceResources(
    user.id,
    type,
    resources.map((resource) => ({
      resourceType: resource.resourceType ?? TOOLS[type].resourceType,
      externalResourceId: resource.externalResourceId,
      name: resource.name,
      workspaceId: resource.workspaceId ?? null,
      workspaceName: resource.workspaceName ?? null,
      isAvailable: known.has(resource.externalResourceId),
    })),
    changeSource(ctx),
  );
  return ok({ success: true, data: { savedResources } });
};

const containers: Handler = (ctx) => {
  const user = requireUser(ctx);
  const { type } = validParams(ctx, IntegrationTypeParamsSchema);
  const { search } = validQuery(ctx, IntegrationContainersQuerySchema);
  requireLiveConnection(ctx, user, type);
  const needle = search?.trim().toLowerCase() ?? '';
  const list = ctx.app.state.containers[type].filter((container) =>
    containerName(container).toLowerCase().includes(needle),
  );
  return ok({ success: true, data: { containers: list } });
};

export const integrationRoutes: RouteDef<Handler>[] = [
  { method: 'GET', path: INTEGRATIONS_STATUS_PATH, handler: status },
  { method: 'POST', path: INTEGRATION_TYPE_VERIFY_PATH, handler: verify },
  { method: 'POST', path: INTEGRATION_TYPE_DISCONNECT_PATH, handler: disconnect },
  { method: 'PUT', path: PRIMARY_INTEGRATION_PATH, handler: setPrimary },
  { method: 'PUT', path: INTEGRATION_RESOURCES_PATH, handler: replaceResources },
  { method: 'GET', path: INTEGRATION_CONTAINERS_PATH, handler: containers },
];
