/** Every public route, specific paths before the parameterised ones that could also match them. */
import type { Handler } from '../http/context.js';
import type { RouteDef } from '../http/router.js';
import { accountRoutes } from './account.js';
import { authRoutes } from './auth.js';
import { eventRoutes } from './events.js';
import { homeRoutes } from './home.js';
import { integrationRoutes } from './integrations.js';
import { providerPageRoutes } from './providerPages.js';
import { releaseRoutes } from './release.js';
import { signInRoutes } from './signIn.js';
import { taskRoutes } from './tasks.js';
import { toolAuthRoutes } from './toolAuth.js';
import { transcribeRoutes } from './transcribe.js';

export const publicRoutes: RouteDef<Handler>[] = [
  ...homeRoutes,
  ...authRoutes,
  ...signInRoutes,
  ...eventRoutes,
  ...accountRoutes,
  ...integrationRoutes,
  ...taskRoutes,
  ...transcribeRoutes,
  ...releaseRoutes,
  ...providerPageRoutes,
  // `/auth/:type` last: it would otherwise shadow `/auth/google` and friends.
  ...toolAuthRoutes,
];
