export { AuthStore } from './authStore.js';
export { TOKEN_SECRET_KEY, secretKeyFor } from './secretKey.js';
