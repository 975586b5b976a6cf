import { useContext } from 'react';
import { ToastContext, type ToastApi } from '../contexts/toast';

export function useToast(): ToastApi {
  const api = useContext(ToastContext);
  if (!api) throw new Error('useToast must be used within ToastProvider');
  return api;
}
