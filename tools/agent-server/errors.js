// Error answers as a Misskey server sends them: {error: {message, code, id, kind}} with the
// status, id and kind of Misskey's own definitions, and the agent service's errors beside them.

// code: [status, id, kind, message]
const DEFINITIONS = {
  AUTHENTICATION_FAILED: [401, 'b0a7f5f8-dc2f-4171-b91f-de88ad238e14', 'client', 'Authentication failed. Please ensure your token is correct.'],
  CREDENTIAL_REQUIRED: [401, '1384574d-a912-4b81-8601-c7b1c4085df1', 'client', 'Credential required.'],
  PERMISSION_DENIED: [403, '1370e5b7-d4eb-4566-bb1d-7748ee6a1838', 'permission', 'Your app does not have the necessary permissions to use this endpoint.'],
  ROLE_PERMISSION_DENIED: [403, '7f86f06f-7e15-4057-8561-f4b6d4ac755a', 'permission', 'You are not assigned to a required role.'],
  YOUR_ACCOUNT_SUSPENDED: [403, 'a8c724b3-6e9c-4b46-b1a8-bc3ed6258370', 'permission', 'Your account has been suspended.'],
  YOUR_ACCOUNT_MOVED: [403, '56f20ec9-fd06-4fa5-841b-edd6d7d4fa31', 'permission', 'You have moved your account.'],
  RATE_LIMIT_EXCEEDED: [429, 'd5826d14-3982-4d2e-8011-b9e9f02499ef', 'client', 'Rate limit exceeded. Please try again later.'],
  UNKNOWN_API_ENDPOINT: [404, '2ca3b769-540a-4f08-9dd5-b5a825b6d0f1', 'client', 'Unknown API endpoint.'],
  INVALID_PARAM: [400, '3d81ceae-475f-4600-b2a8-2bc116157532', 'client', 'Invalid param.'],
  INTERNAL_ERROR: [500, '5d37dbcb-891e-41ca-a3d6-e690c97775ac', 'server', 'Internal error occurred. Please contact us if the error persists.'],
  INVALID_FILE_NAME: [400, 'f449b209-0c60-4e51-84d5-29486263bfd4', 'client', 'Invalid file name.'],
  MAX_FILE_SIZE_EXCEEDED: [413, 'b9d8c348-33f0-4673-b9a9-5d4da058977a', 'client', 'Cannot upload the file because it exceeds the maximum file size.'],
  // The agent service's own errors; their ids are this server's.
  NO_SUCH_SESSION: [400, '7d1e2c4a-0b3f-4e51-9a6d-2f8c1b5e0a01', 'client', 'No such session.'],
  NO_SUCH_CHARACTER: [400, '7d1e2c4a-0b3f-4e51-9a6d-2f8c1b5e0a02', 'client', 'No such character.'],
  NO_SUCH_STYLE: [400, '7d1e2c4a-0b3f-4e51-9a6d-2f8c1b5e0a03', 'client', 'No such dialogue style.'],
  NO_SUCH_FILE: [400, '7d1e2c4a-0b3f-4e51-9a6d-2f8c1b5e0a04', 'client', 'No such file.'],
  AGENT_MESSAGE_EMPTY: [400, '7d1e2c4a-0b3f-4e51-9a6d-2f8c1b5e0a05', 'client', 'Message is empty.'],
  AGENT_CLIENT_REQUEST_ID_REUSED: [400, '7d1e2c4a-0b3f-4e51-9a6d-2f8c1b5e0a06', 'client', 'Client request id reused.'],
};

/** [status, body] of the named error; `message` replaces the definition's own. */
export function apiError(code, message) {
  const [status, id, kind, text] = DEFINITIONS[code] ?? DEFINITIONS.INTERNAL_ERROR;
  return [status, { error: { message: message ?? text, code, id, kind } }];
}

/** A fault rule's {status, json} answering as the named error does, for tests that need one. */
export function errorFault(code) {
  const [status, json] = apiError(code);
  return { status, json };
}
