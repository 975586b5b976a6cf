/** Task-tool connections, the primary tool and saved destinations. Paths use the lower-case key. */
import { integrationTypeSchema, nonEmptyText } from './common.js';
import { dataOrTopLevel } from './envelope.js';
import { IntegrationStatusPayloadSchema, SavedIntegrationResourceSchema } from './records.js';
import { z } from './zod.js';

export const IntegrationTypeParamsSchema = z.object({ type: integrationTypeSchema });

export const INTEGRATIONS_STATUS_PATH = '/api/integrations/status';
export const IntegrationsStatusResponseSchema = z.object({
  success: z.boolean(),
  data: IntegrationStatusPayloadSchema,
});

export const INTEGRATION_TYPE_STATUS_PATH = '/api/integrations/:type/status';
export const INTEGRATIONS_LANGUAGE_FLAGS_PATH = '/api/integrations/language-flags';

export const INTEGRATION_TYPE_VERIFY_PATH = '/api/integrations/:type/verify';
export const IntegrationVerifyResponseSchema = z.object({
  connected: z.boolean(),
  userEmail: z.string().nullish(),
  workspaceName: z.string().nullish(),
  /** `INTEGRATION_DISCONNECTED` when the tool's authorisation is gone. */
  disconnectedReason: z.string().nullish(),
});

export const INTEGRATION_TYPE_DISCONNECT_PATH = '/api/integrations/:type/disconnect';

export const PRIMARY_INTEGRATION_PATH = '/api/preferences/primary-integration';
/** null clears the user's choice. */
export const PrimaryIntegrationSchema = z.object({ integrationType: integrationTypeSchema.nullable() });

export const PREFERENCES_INTEGRATIONS_PATH = '/api/preferences/integrations';

export const INTEGRATION_RESOURCES_PATH = '/api/preferences/integrations/:type/resources';
export const INTEGRATION_RESOURCE_DELETE_PATH = '/api/preferences/integrations/:type/resources/:resourceId';
export const IntegrationResourceParamsSchema = z.object({ type: integrationTypeSchema });
export const IntegrationResourceIdParamsSchema = z.object({
  type: integrationTypeSchema,
  resourceId: nonEmptyText('Resource ID is required'),
});

/** One destination as a client saves it. */
export const AddResourceSchema = z.object({
  resourceType: z.string().optional(),
  externalResourceId: nonEmptyText('Resource ID is required'),
  name: nonEmptyText('Resource name is required'),
  workspaceId: z.string().nullish(),
  workspaceName: z.string().nullish(),
});
/** Replaces every saved destination of a tool; an empty list clears them. */
export const ReplaceResourcesSchema = z.object({ resources: z.array(AddResourceSchema) });
export const ReplaceResourcesResponseSchema = z.object({
  success: z.boolean(),
  data: z.object({ savedResources: z.array(SavedIntegrationResourceSchema) }),
});

/** The projects, lists, boards or databases a task can be created in. */
export const INTEGRATION_CONTAINERS_PATH = '/api/:type/containers';
export const IntegrationContainersQuerySchema = z.object({ search: z.string().optional() });
/** Tools name their identifier and title differently; clients take the first present. */
export const IntegrationContainerSchema = z.looseObject({
  id: z.string().optional(),
  gid: z.string().optional(),
  databaseId: z.string().optional(),
  name: z.string().optional(),
  title: z.string().optional(),
});
export const IntegrationContainersResponseSchema = z.union([
  z.array(IntegrationContainerSchema),
  dataOrTopLevel({
    containers: z.array(IntegrationContainerSchema).optional(),
    projects: z.array(IntegrationContainerSchema).optional(),
  }),
]);
